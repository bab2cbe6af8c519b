#include "runtime/startup.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>  // tells which C library this is
#include <initializer_list>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "runtime/last_words.h"

namespace startup {
namespace {

// Ctrl-C, a closed terminal or a request to stop end the program at once, on
// whatever thread the signal lands. Nothing needs undoing: a merge cut off
// leaves the book file as it was, and the chapter folder stays. Only the
// console is left tidy first.
extern "C" void end_at_once(int signal) {
  last_words::say();
  _exit(128 + signal);
}

}  // namespace

void init() {
  // A closed console or connection must not kill the program mid-book.
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction ending {};
  ending.sa_handler = end_at_once;
  sigemptyset(&ending.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &ending, nullptr);
#if defined(__GLIBC__)
  // Every large block (a long book's page, its text, its chapter list) gets
  // a mapping of its own, given back to the system as soon as it is freed.
  // Left to itself, glibc raises that limit to the largest block freed so
  // far, and a second large page then stays resident after it is freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace startup
