#include "runtime/heap.h"

#include <cstdlib>  // tells which C library this is
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap {

void give_back_free_memory() {
#if defined(__GLIBC__)
  // glibc keeps freed memory below the top of its heap resident otherwise.
  malloc_trim(0);
#endif
}

}  // namespace heap
