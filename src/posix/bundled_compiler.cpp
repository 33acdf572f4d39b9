// POSIX systems bring their own gcc: nothing comes with the editor.
#include "bundled_compiler.h"

QString add_bundled_compiler() { return {}; }
