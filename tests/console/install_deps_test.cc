// scripts/install-deps.sh run by a user who is neither root nor has sudo, on
// a machine that lacks the packages: it installs nothing and prints the
// command to run as root, naming only what the caller needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_site/program.h"

namespace downbook_test {
namespace {

namespace fs = std::filesystem;

class InstallDeps : public ::testing::Test {
 protected:
  // A PATH of the tools the script uses, with an `id` that tells an ordinary
  // user and a `dpkg-query` that finds nothing installed; no sudo on it.
  void SetUp() override {
    for (const char* tool : {"bash", "grep", "mktemp", "cat", "dirname", "rm"}) {
      fs::create_symlink(fs::path("/usr/bin") / tool, fs::path(tools_.path()) / tool);
    }
    script("id", "echo 1000");
    script("dpkg-query", "exit 1");
  }
  void script(const std::string& name, const std::string& body) {
    const fs::path path = fs::path(tools_.path()) / name;
    std::ofstream(path) << "#!/usr/bin/bash\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  fake::Transcript run(const std::string& what) {
    return fake::run_command({{"/usr/bin/bash", INSTALL_DEPS_SCRIPT, what}, {"PATH=" + tools_.path()}}, "",
                             std::chrono::seconds(30));
  }

  fake::TempFolder tools_;
};

TEST_F(InstallDeps, WithoutRootOrSudoItPrintsTheAptCommandForWhatTheCallerNeeds) {
  const std::string program = "g++ cmake make libcurl4-openssl-dev libxml2-dev zlib1g-dev";
  struct Case {
    std::string what;
    std::string packages;
  };
  for (const Case& c : {Case{"program", program}, Case{"tests", program + " libgtest-dev"}}) {
    const fake::Transcript transcript = run(c.what);
    EXPECT_EQ(transcript.exit_status, 1) << c.what;
    EXPECT_EQ(transcript.output, "");
    EXPECT_EQ(transcript.errors, "install-deps: " + c.packages + " missing, and installing needs root; as root, run:\n"
                                 "    apt-get update && apt-get install -y " + c.packages + "\n");
  }
}

}  // namespace
}  // namespace downbook_test
