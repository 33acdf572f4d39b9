#include "startup.h"

#ifdef Q_OS_WIN
#include <QtGlobal>
#else
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

QString shown_system_name(const QString &sysname) {
    return sysname == u"Darwin" ? QStringLiteral("MacOS") : sysname;
}

QString system_name() {
#ifdef Q_OS_WIN
    return QStringLiteral("Windows");
#else
    struct utsname names;
    if (::uname(&names) != 0) return QString();
    return shown_system_name(QString::fromLocal8Bit(names.sysname));
#endif
}

QString login_name() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("USERNAME");
#else
    if (const char *name = ::getlogin()) return QString::fromLocal8Bit(name);
    if (const passwd *entry = ::getpwuid(::getuid())) return QString::fromLocal8Bit(entry->pw_name);
    return QString();
#endif
}
