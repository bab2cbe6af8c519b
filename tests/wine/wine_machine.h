#pragma once
// A Windows machine under wine for one run of downbook.exe: its own wine
// prefix, copied from a template made once per build, with drive D: mapped to
// a fresh folder (or missing) and its own registry.
#include <chrono>
#include <string>
#include <vector>

#include "fake_site/program.h"

namespace wine {

class Machine {
 public:
  // Whom the machine's programs run as: whoever runs the tests, or a user
  // whom file permissions bind (nobody, when the tests run as root).
  enum class User { tester, unprivileged };

  explicit Machine(bool with_d_drive, User user = User::tester);
  ~Machine();  // ends the prefix's wine server and removes everything
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The folders behind D: and behind the user's profile folder, with the
  // profile folder's Windows path.
  const std::string& d_drive() const { return d_drive_; }
  const std::string& profile() const { return profile_; }
  const std::string& profile_path() const { return profile_path_; }

  // Drive D: made to lead to another folder.
  void map_d_drive(const std::string& folder);
  // The current user's Internet proxy setting, as the system's settings
  // dialog stores it: the manual proxy ("host:port", none when empty) with its
  // bypass list, and the automatic configuration script's address (none when empty).
  void set_system_proxy(const std::string& proxy, const std::string& bypass, const std::string& script = "");

  // A command run on this machine: the wine program and its arguments, with the
  // machine's environment; `http_proxy` empty sets no proxy variable.
  fake::Command command(std::vector<std::string> argv, const std::string& http_proxy) const;
  // Runs downbook.exe with its console on pipes.
  fake::Transcript run(const std::string& input, const std::string& http_proxy,
                       std::chrono::seconds limit = std::chrono::seconds(180));

 private:
  std::vector<std::string> environment() const;

  fake::TempFolder folder_;
  std::string prefix_;
  std::string d_drive_;
  std::string profile_;
  std::string profile_path_;
  bool unprivileged_ = false;  // its programs run as nobody
};

// `command` run on a terminal already in the modes wine's console gives it:
// no echo, no line editing, Enter as typed, Ctrl-C still a signal. The
// console sets them only some time after the program has started (here, at
// times after its first prompt shows); keys typed before that go through the
// terminal's line discipline, which echoes them and turns Enter into a line
// feed, read by the console as Ctrl+J.
fake::Command in_console_modes(fake::Command command);

}  // namespace wine
