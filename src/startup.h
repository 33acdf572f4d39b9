// What start-up learns from the system before the window is built.
#pragma once

#include <QString>

// The system's own name for itself ("Linux", "Windows", ...), "MacOS" for "Darwin".
QString system_name();

// The name shown for a system that calls itself sysname: "MacOS" for exactly "Darwin",
// any other name, an empty one included, as it comes.
QString shown_system_name(const QString &sysname);

// The name under which the user is logged in; "" when it cannot be found.
QString login_name();
