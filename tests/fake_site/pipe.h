#pragma once
// A pipe whose two ends close with it; both are closed on exec, so a child
// gets only the ends it was handed on purpose.
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace fake {

struct Pipe {
  int ends[2] = {-1, -1};  // read, write
  Pipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    close_end(0);
    close_end(1);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void close_end(int which) {
    if (ends[which] >= 0) ::close(ends[which]);
    ends[which] = -1;
  }
};

}  // namespace fake
