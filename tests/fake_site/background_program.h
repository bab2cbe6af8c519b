#pragma once
// A program run in the background with its standard output on a pipe, such
// as the sample site; it is stopped with SIGTERM and waited for at the latest
// when the object goes.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace fake {

class BackgroundProgram {
 public:
  explicit BackgroundProgram(const std::vector<std::string>& arguments);  // the program first
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // The next line of its standard output, without the line feed; nullopt
  // when the output ended or no line came within `limit`.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);
  // Sends SIGTERM and waits; the exit status, -1 when a signal ended it.
  int stop();

 private:
  pid_t child_ = -1;
  int output_ = -1;
  std::string pending_;
};

}  // namespace fake
