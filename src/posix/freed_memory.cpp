// glibc keeps freed heap for later mallocs until it is asked to trim; other C libraries
// (macOS's, musl) give no such call, and there this does nothing.
#include "freed_memory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void return_freed_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
