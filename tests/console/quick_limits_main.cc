// downbook giving up a page after a second below the rate floor, for the
// tests of pages that stall or trickle: the program's own window is 20 s.
#include "console/loop.h"

int main() {
  http::Limits quick;
  quick.stall_window = std::chrono::seconds(1);
  return console::run_program(quick);
}
