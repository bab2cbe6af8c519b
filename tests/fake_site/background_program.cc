#include "fake_site/background_program.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fake {
namespace {

struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
};

}  // namespace

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& arguments, const std::string& input) {
  Pipe in;
  SpawnSettings settings;
  posix_spawn_file_actions_adddup2(&settings.actions, in.ends[0], 0);
  posix_spawn_file_actions_adddup2(&settings.actions, output_.ends[1], 1);
  posix_spawn_file_actions_adddup2(&settings.actions, output_.ends[1], 2);
  posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETPGROUP);  // group 0: a new one
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv = exec_list(copies);
  if (posix_spawn(&child_, argv[0], &settings.actions, &settings.attributes, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + arguments.at(0));
  }
  if (::write(in.ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    stop();
    throw std::runtime_error("cannot write the input of " + arguments.at(0));
  }
  output_.close_end(1);
}

namespace {

std::vector<std::string> in_own_environment(const Command& command) {
  std::vector<std::string> arguments{"/usr/bin/env", "-i"};
  arguments.insert(arguments.end(), command.env.begin(), command.env.end());
  arguments.insert(arguments.end(), command.argv.begin(), command.argv.end());
  return arguments;
}

}  // namespace

BackgroundProgram::BackgroundProgram(const Command& command, const std::string& input)
    : BackgroundProgram(in_own_environment(command), input) {}

BackgroundProgram::~BackgroundProgram() { stop(); }

std::optional<std::string> BackgroundProgram::read_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{output_.ends[0], POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t count = ::read(output_.ends[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(count));
  }
}

void BackgroundProgram::ended_with(int status) {
  ended_ = true;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int BackgroundProgram::wait() {
  if (!ended_) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    ended_with(status);
  }
  return exit_status_;
}

std::optional<int> BackgroundProgram::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_) {
    int status = 0;
    const pid_t ended = waitpid(child_, &status, WNOHANG);
    if (ended == child_) {
      ended_with(status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return exit_status_;
}

void BackgroundProgram::interrupt() { kill(-child_, SIGINT); }

void BackgroundProgram::kill_at_once() { kill(-child_, SIGKILL); }

int BackgroundProgram::stop() {
  // The group outlives its first process while anything it started still runs.
  kill(-child_, SIGTERM);
  return wait();
}

}  // namespace fake
