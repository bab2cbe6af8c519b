#pragma once
// Runs a program on a pseudo-terminal of its own, as a person at a terminal
// would: it sees a console of the given size on its standard input, output
// and error, keys typed reach it through the terminal's line discipline
// (echo, Ctrl-C), and everything it writes is collected as it comes.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fake_site/program.h"

namespace fake {

struct TerminalSize {
  unsigned short rows = 24;
  unsigned short columns = 80;
};

// A program run on a pseudo-terminal, as a person at a terminal would run it.
class TerminalProgram {
 public:
  // The command's env is the program's whole environment.
  explicit TerminalProgram(const Command& command, TerminalSize size = {});
  ~TerminalProgram();  // kills the program if it still runs, reaps it
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  // Bytes written to the terminal as typed keys ("\r" or "\n" ends a line;
  // "\x03" is Ctrl-C, "\x04" Ctrl-D).
  void type(std::string_view keys);
  // The terminal made this size, as a person makes its window narrower or
  // wider: the program is sent SIGWINCH and reads the new size when it asks.
  void resize(TerminalSize size);
  // Waits until everything the program has written since `from` contains
  // `text`; false after `limit`.
  bool wait_for(std::string_view text, std::chrono::milliseconds limit, std::size_t from = 0);
  // Waits for the program to end; its exit status, 128 + signal when a signal
  // ended it, -1 when it had to be killed after `limit`.
  int wait_exit(std::chrono::milliseconds limit);
  // Everything written to the terminal so far, escapes and all.
  std::string output() const;
  // The terminal's modes as the program has set them (echo, line editing, signals).
  termios modes() const;
  pid_t pid() const { return child_; }

 private:
  void read_output();    // the reader thread: the terminal's output into output_
  void await_child();    // the waiter thread: reaps the program
  void settle_output(std::unique_lock<std::mutex>& lock);  // after the end: what is still in the terminal

  int terminal_ = -1;     // the pseudo-terminal's controlling side
  int wake_[2] = {-1, -1};  // a pipe that tells the reader to stop
  pid_t child_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool output_ended_ = false;  // every holder of the terminal closed it
  bool exited_ = false;
  int status_ = -1;  // as waitpid gives it

  std::thread reader_;
  std::thread waiter_;
};

}  // namespace fake
