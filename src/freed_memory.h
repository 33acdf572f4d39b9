// Handing freed heap back to the system, where the C library keeps it otherwise.
#pragma once

// Returns the free pages at the top and in the middle of the heap to the system, so that
// memory a one-time job freed does not stay with the process while it idles. Nothing
// where the C library has no such call.
void return_freed_memory();
