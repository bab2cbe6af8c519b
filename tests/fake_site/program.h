#pragma once
// Runs the built downbook with its console on pipes, in a clean environment.
#include <chrono>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace fake {

struct Transcript {
  std::string output;  // everything the program wrote to its standard output
  std::string errors;  // its standard error
  int exit_status = -1;  // -1 when it had to be killed
};

struct ProgramEnvironment {
  std::string home;
  std::string http_proxy;
  std::vector<std::string> extra;  // more NAME=VALUE entries
};

struct Command {
  std::vector<std::string> argv;  // the program (a bare name is looked up on the PATH) and its arguments
  std::vector<std::string> env;   // NAME=VALUE, the whole environment
};

// The strings as the null-ended list of pointers that exec and spawn take;
// it points into `strings`, which must outlive it.
std::vector<char*> exec_list(std::vector<std::string>& strings);

// Runs the command with its console on pipes, feeds `input` to its standard
// input and closes it, and collects what it writes until it ends; kills it
// after `limit`.
Transcript run_command(const Command& command, const std::string& input, std::chrono::seconds limit);

// The command that runs the built downbook in that environment, or `program`
// built from the same libraries.
Command downbook_command(const ProgramEnvironment& environment, const std::string& program = {});

// The user whom file permissions bind that tests run as root run programs
// as: nobody.
inline constexpr unsigned nobody = 65534;

// The command run as a user whom file permissions bind: as it is, or, when
// the tests run as root, as nobody (through setpriv). `folder` (a test's
// own) is made that user's, with everything in it.
Command unprivileged(Command command, const std::string& folder);

// Runs downbook_command(environment, program): feeds `input` to the program's
// standard input, closes it and waits for the program to end, killing it
// after `limit`.
Transcript run_program(const std::string& input, const ProgramEnvironment& environment,
                       std::chrono::seconds limit = std::chrono::seconds(120), const std::string& program = {});

}  // namespace fake
