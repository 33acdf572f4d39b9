// The system's name and the login name, as Windows gives them.
#include "startup.h"

#include <windows.h>

#include <lmcons.h>

QString system_name() { return QStringLiteral("Windows"); }

// From the system, not from USERNAME, which any launcher may set.
QString login_name() {
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    if (!::GetUserNameW(name, &size) || size == 0) return QString();
    return QString::fromWCharArray(name, int(size - 1));  // size counts the final zero
}
