#include "system/startup.h"

#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace startup {
namespace {

// Ctrl-C, a closed terminal or a request to stop end the program at once, on
// whatever thread the signal lands. Nothing needs undoing: a merge cut off
// leaves the book file as it was, and the chapter folder stays.
extern "C" void end_at_once(int signal) { _exit(128 + signal); }

}  // namespace

void init() {
  // A closed console or connection must not kill the program mid-book.
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction ending {};
  ending.sa_handler = end_at_once;
  sigemptyset(&ending.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &ending, nullptr);
}

}  // namespace startup
