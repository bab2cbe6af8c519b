#include "system/startup.h"

#include <csignal>
#include <cstdlib>  // tells which C library this is
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace startup {

void init() {
  // A closed console or connection must not kill the program mid-book.
  std::signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__)
  // Every large block (a long book's page, its text, its chapter list) gets
  // a mapping of its own, given back to the system as soon as it is freed.
  // Left to itself, glibc raises that limit to the largest block freed so
  // far, and a second large page then stays resident after it is freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace startup
