// The C compiler that the Windows downloads carry beside the editor, in gcc\bin. A gcc of
// the user's own on the search path comes first; the bundled one is the fallback that
// makes the first F5 work on a machine with no compiler.
#pragma once

#include <QString>

// At start-up, before any child: when the search path holds no gcc, appends the bundled
// compiler's folder to the end of the editor's own search path, which its children
// inherit, so F5 and a "gcc --version" typed at the prompt find the same compiler. No
// setting of the system or the user changes. Does nothing where no compiler comes along
// (on POSIX systems gcc is the system's own). Returns why the folder could not be added
// (the search path would grow too long), for start-up to report; empty otherwise.
QString add_bundled_compiler();
