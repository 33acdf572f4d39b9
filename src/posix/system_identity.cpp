// The system's name and the login name, from uname and the login records.
#include "startup.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

QString system_name() {
    struct utsname names;
    if (::uname(&names) != 0) return QString();
    return shown_system_name(QString::fromLocal8Bit(names.sysname));
}

QString login_name() {
    if (const char *name = ::getlogin()) return QString::fromLocal8Bit(name);
    if (const passwd *entry = ::getpwuid(::getuid())) return QString::fromLocal8Bit(entry->pw_name);
    return QString();
}
