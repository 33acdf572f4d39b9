// The Universal C Runtime's heap is a Windows heap: _heapmin compacts it and decommits
// the free pages it can.
#include "freed_memory.h"

#include <malloc.h>

void return_freed_memory() {
    _heapmin();
}
