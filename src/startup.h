// What start-up learns from the system before the window is built.
#pragma once

#include <QString>

// The system's own name for itself ("Linux", "Windows", ...), "MacOS" for "Darwin".
QString system_name();

// The name under which the user is logged in; "" when it cannot be found.
QString login_name();
