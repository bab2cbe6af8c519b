#pragma once
// A program run in the background, such as the sample site or the demo
// script, in a process group of its own: its standard input is a pipe that
// holds the given input and then ends, its standard output and error are one
// pipe read line by line. The whole group is stopped with SIGTERM at the
// latest when the object goes, so that nothing it started outlives it.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fake_site/pipe.h"
#include "fake_site/program.h"

namespace fake {

class BackgroundProgram {
 public:
  // The program first; `input` is written at once, so it stays well below a pipe's buffer.
  explicit BackgroundProgram(const std::vector<std::string>& arguments, const std::string& input = "");
  // The command in its own environment alone.
  explicit BackgroundProgram(const Command& command, const std::string& input = "");
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // The next line of its output, without the line feed; nullopt when the
  // output ended or no line came within `limit`.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);
  // Waits for the program to end by itself; its exit status, -1 when a signal ended it.
  int wait();
  // The same, waiting at most `limit`; nullopt when it still runs then.
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  // Sends SIGINT to its group, as Ctrl-C at a terminal does.
  void interrupt();
  // Sends SIGKILL to its group: it ends as in a power cut, with no chance to act.
  void kill_at_once();
  // Sends SIGTERM to its group, then waits.
  int stop();

 private:
  void ended_with(int status);  // as waitpid gave it
  pid_t child_ = -1;  // also the process group
  bool ended_ = false;
  int exit_status_ = -1;
  Pipe output_;  // the read end stays open
  std::string pending_;
};

}  // namespace fake
