/*
 * Maps one exact, case-sensitive system name and passes others through unchanged.
 */
#include "startup.h"

QString shown_system_name(const QString &sysname) {
    return sysname == u"Darwin" ? QStringLiteral("MacOS") : sysname;
}
