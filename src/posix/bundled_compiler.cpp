// POSIX systems bring their own gcc: nothing comes with the editor.
#include "bundled_compiler.h"

void add_bundled_compiler() {}
