#include "releasememory.h"

// Any C library header defines __GLIBC__ where the library is glibc; it must
// come before the test, or the test never holds.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
