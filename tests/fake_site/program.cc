#include "fake_site/program.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "fake_site/pipe.h"

#ifndef DOWNBOOK_EXE
#error "DOWNBOOK_EXE must name the built program"
#endif

namespace fake {

std::vector<char*> exec_list(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (std::string& entry : strings) list.push_back(entry.data());
  list.push_back(nullptr);
  return list;
}

Transcript run_command(const Command& command, const std::string& input, std::chrono::seconds limit) {
  Pipe in, out, err;
  std::vector<std::string> env = command.env;
  std::vector<char*> envp = exec_list(env);
  std::vector<std::string> args = command.argv;
  std::vector<char*> argv = exec_list(args);

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(in.ends[0], 0);
    dup2(out.ends[1], 1);
    dup2(err.ends[1], 2);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);

  // A program that ends before it has read all its input (wine now and then
  // ends at once, before the program starts) makes the write fail: the test
  // then reports the transcript, instead of SIGPIPE ending the test program.
  static const auto pipe_signal_ignored = signal(SIGPIPE, SIG_IGN);
  (void)pipe_signal_ignored;
  Transcript transcript;
  size_t written = 0;
  if (input.empty()) in.close_end(1);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool out_open = true, err_open = true;
  int status = 0;
  bool ended = false;
  while (out_open || err_open) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      break;
    }
    pollfd fds[3] = {{out_open ? out.ends[0] : -1, POLLIN, 0},
                     {err_open ? err.ends[0] : -1, POLLIN, 0},
                     {in.ends[1], POLLOUT, 0}};
    // Once the program has ended, what it wrote is already in the pipes.
    const int wait = ended ? 0 : static_cast<int>(std::min<long>(left.count(), 50));
    const int ready = poll(fds, 3, wait);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0 && ended) break;  // programs it started (wine's services) may hold the pipes open
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        (i == 0 ? transcript.output : transcript.errors).append(buffer, static_cast<size_t>(count));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (fds[2].revents != 0) {
      ssize_t count = (fds[2].revents & POLLOUT) ? write(in.ends[1], input.data() + written, input.size() - written) : -1;
      if (count > 0) written += static_cast<size_t>(count);
      if (count <= 0 || written == input.size()) in.close_end(1);
    }
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
  }
  if (!ended) waitpid(child, &status, 0);
  transcript.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return transcript;
}

Command downbook_command(const ProgramEnvironment& environment, const std::string& program) {
  Command command{{program.empty() ? DOWNBOOK_EXE : program},
                  {"HOME=" + environment.home, "http_proxy=" + environment.http_proxy,
                   "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"}};
  command.env.insert(command.env.end(), environment.extra.begin(), environment.extra.end());
  return command;
}

Command unprivileged(Command command, const std::string& folder) {
  if (geteuid() != 0) return command;
  std::filesystem::recursive_directory_iterator entries(folder);
  if (::chown(folder.c_str(), nobody, nobody) != 0) throw std::runtime_error("cannot give " + folder + " away");
  for (const std::filesystem::directory_entry& entry : entries) {
    if (::lchown(entry.path().c_str(), nobody, nobody) != 0) {
      throw std::runtime_error("cannot give " + entry.path().string() + " away");
    }
  }
  const std::string id = std::to_string(nobody);
  command.argv.insert(command.argv.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
  return command;
}

Transcript run_program(const std::string& input, const ProgramEnvironment& environment, std::chrono::seconds limit,
                       const std::string& program) {
  return run_command(downbook_command(environment, program), input, limit);
}

}  // namespace fake
