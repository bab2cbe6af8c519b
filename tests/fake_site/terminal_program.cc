#include "fake_site/terminal_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>
#include <vector>

namespace fake {
namespace {

// Both sides are opened close-on-exec, so that no other program a test starts
// meanwhile keeps this terminal open; the child's copies on 0, 1 and 2 are not.
int open_controlling_side() {
  const int side = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (side < 0) throw std::runtime_error("no pseudo-terminal");
  if (grantpt(side) != 0 || unlockpt(side) != 0) {
    ::close(side);
    throw std::runtime_error("cannot unlock the pseudo-terminal");
  }
  return side;
}

int open_program_side(int controlling, TerminalSize size) {
  char name[PATH_MAX];
  if (ptsname_r(controlling, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
  const int side = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (side < 0) throw std::runtime_error("cannot open the pseudo-terminal's program side");
  const winsize window{size.rows, size.columns, 0, 0};
  ioctl(side, TIOCSWINSZ, &window);
  return side;
}

}  // namespace

TerminalProgram::TerminalProgram(const Command& command, TerminalSize size) {
  std::vector<std::string> args = command.argv;
  std::vector<std::string> env = command.env;
  std::vector<char*> argv = exec_list(args);
  std::vector<char*> envp = exec_list(env);

  terminal_ = open_controlling_side();
  int program_side = -1;
  try {
    program_side = open_program_side(terminal_, size);
    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  } catch (...) {
    if (program_side >= 0) ::close(program_side);
    ::close(terminal_);
    throw;
  }

  child_ = fork();
  if (child_ == 0) {
    // A session of its own with this terminal as its controlling terminal,
    // so that Ctrl-C and the end of the terminal reach it as at a real one.
    setsid();
    ioctl(program_side, TIOCSCTTY, 0);
    for (int stream = 0; stream < 3; ++stream) dup2(program_side, stream);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(program_side);
  if (child_ < 0) {
    ::close(terminal_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    throw std::runtime_error("fork failed");
  }
  fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
  reader_ = std::thread(&TerminalProgram::read_output, this);
  waiter_ = std::thread(&TerminalProgram::await_child, this);
}

TerminalProgram::~TerminalProgram() {
  {
    std::lock_guard lock(mutex_);
    if (!exited_) kill(child_, SIGKILL);
  }
  waiter_.join();
  // A program it started may still hold the terminal open: the reader stops anyway.
  [[maybe_unused]] const ssize_t woken = ::write(wake_[1], "", 1);
  reader_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
  ::close(terminal_);
}

void TerminalProgram::read_output() {
  for (;;) {
    pollfd ready[2] = {{terminal_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready[1].revents != 0) return;
    if (ready[0].revents == 0) continue;
    // Read under the lock: what the terminal still holds is then never in flight.
    std::lock_guard lock(mutex_);
    char buffer[65536];
    const ssize_t count = ::read(terminal_, buffer, sizeof buffer);
    if (count > 0) {
      output_.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;  // EIO: every holder of the program side closed it
    }
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  output_ended_ = true;
  changed_.notify_all();
}

void TerminalProgram::await_child() {
  // Learn of the end first and reap under the lock, so that a kill under the
  // lock never reaches another process that got the same id.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(mutex_);
  while (waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
  }
  exited_ = true;
  changed_.notify_all();
}

void TerminalProgram::type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t count = ::write(terminal_, keys.data(), keys.size());
    if (count > 0) {
      keys.remove_prefix(static_cast<size_t>(count));
      continue;
    }
    if (count < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("cannot type to the terminal");
    pollfd writable{terminal_, POLLOUT, 0};
    poll(&writable, 1, -1);  // the program has not read what was typed before
  }
}

void TerminalProgram::resize(TerminalSize size) {
  const winsize window{size.rows, size.columns, 0, 0};
  if (ioctl(terminal_, TIOCSWINSZ, &window) != 0) throw std::runtime_error("cannot resize the terminal");
}

bool TerminalProgram::wait_for(std::string_view text, std::chrono::milliseconds limit, std::size_t from) {
  std::unique_lock lock(mutex_);
  const auto found = [&] { return output_.size() >= from && output_.find(text, from) != std::string::npos; };
  changed_.wait_for(lock, limit, [&] { return found() || output_ended_; });
  return found();
}

void TerminalProgram::settle_output(std::unique_lock<std::mutex>& lock) {
  // The program's last output may still be on its way through the terminal.
  // Programs it started may keep the terminal open, so the end of the output
  // is awaited only until nothing more comes for a moment.
  while (!output_ended_) {
    const size_t seen = output_.size();
    int pending = 0;
    ioctl(terminal_, FIONREAD, &pending);
    const bool more = changed_.wait_for(lock, std::chrono::milliseconds(100),
                                        [&] { return output_ended_ || output_.size() != seen; });
    if (!more && pending == 0) return;
  }
}

int TerminalProgram::wait_exit(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, limit, [&] { return exited_; })) {
    kill(child_, SIGKILL);
    changed_.wait(lock, [&] { return exited_; });
    return -1;
  }
  settle_output(lock);
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

std::string TerminalProgram::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

termios TerminalProgram::modes() const {
  termios modes{};
  // The controlling side reads the program side's modes.
  if (tcgetattr(terminal_, &modes) != 0) throw std::runtime_error("cannot read the terminal's modes");
  return modes;
}

}  // namespace fake
