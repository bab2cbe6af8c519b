// The folder scripts/windows-deps.sh names for the cross-built libcurl and
// libxml2, asked for with --prefix: a change to how they are built names
// another folder, so that a machine keeping an older one never links it, while
// every checkout of the same build shares one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "fake_site/program.h"

namespace downbook_test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "no \"" << from << "\"";
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class WindowsDeps : public ::testing::Test {
 protected:
  // A PATH of the tools the script uses, with a dpkg-query that reports the
  // versions in DOWNBOOK_TEST_VERSION and a cross compiler that tells its own.
  void SetUp() override {
    for (const char* tool : {"bash", "cat", "cut", "dirname", "sha256sum"}) {
      fs::create_symlink(fs::path("/usr/bin") / tool, fs::path(tools_.path()) / tool);
    }
    tool("dpkg-query", "echo \"$DOWNBOOK_TEST_VERSION\"");
    tool("x86_64-w64-mingw32-g++-posix", "echo 12-posix");
  }
  void tool(const std::string& name, const std::string& body) {
    const fs::path path = fs::path(tools_.path()) / name;
    write_text(path, "#!/usr/bin/bash\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
  }
  // A checkout holding the script and the toolchain file as given.
  std::string checkout(const std::string& script, const std::string& toolchain) {
    const fs::path folder = fs::path(checkouts_.path()) / std::to_string(++checkouts_made_);
    write_text(folder / "scripts/windows-deps.sh", script);
    write_text(folder / "cmake/mingw-w64-x86_64.cmake", toolchain);
    return folder.string();
  }
  std::string prefix(const std::string& checkout, const std::string& version = "1.0-1") {
    const fake::Transcript transcript = fake::run_command(
        {{"/usr/bin/bash", checkout + "/scripts/windows-deps.sh", "--prefix"},
         {"PATH=" + tools_.path(), "HOME=/nonexistent", "XDG_CACHE_HOME=" + cache_.path(),
          "DOWNBOOK_TEST_VERSION=" + version}},
        "", std::chrono::seconds(30));
    EXPECT_EQ(transcript.exit_status, 0) << transcript.errors;
    EXPECT_EQ(transcript.errors, "");
    return transcript.output;
  }

  const fs::path source_ = fs::path(WINDOWS_DEPS_SCRIPT).parent_path().parent_path();
  const std::string script_ = read_text(source_ / "scripts/windows-deps.sh");
  const std::string toolchain_ = read_text(source_ / "cmake/mingw-w64-x86_64.cmake");
  fake::TempFolder tools_, checkouts_, cache_;
  int checkouts_made_ = 0;
};

TEST_F(WindowsDeps, TheFolderIsNamedForTheVersionsAndAHashOfTheBuild) {
  const std::string named = prefix(checkout(script_, toolchain_));
  const std::string start = cache_.path() + "/downbook/windows-deps-libxml2-1.0-1-curl-1.0-1-gcc-12-posix-";
  ASSERT_TRUE(named.starts_with(start)) << named;
  EXPECT_TRUE(std::regex_match(named.substr(start.size()), std::regex("[0-9a-f]{12}\n"))) << named;
  EXPECT_EQ(prefix(checkout(script_, toolchain_)), named) << "another checkout of the same build";
}

TEST_F(WindowsDeps, ABuildMadeAnotherWayGetsAnotherFolder) {
  struct Case {
    const char* change;
    bool in_toolchain;
    std::string from, to;  // the edit, if any
    std::string version;
  };
  const Case cases[] = {
      {"a common option", false, "common_options=(", "common_options=(-DCMAKE_C_FLAGS_RELEASE=-O1 ", "1.0-1"},
      {"a libxml2 option", false, "xml_options=(", "xml_options=(-DLIBXML2_WITH_XPATH=ON ", "1.0-1"},
      {"a libcurl option", false, "curl_options=(", "curl_options=(-DCURL_DISABLE_COOKIES=ON ", "1.0-1"},
      {"the toolchain file", true, "\"-static\"", "\"-static -s\"", "1.0-1"},
      {"the versions", false, "", "", "1.0-2"},
  };
  const std::string before = prefix(checkout(script_, toolchain_));
  for (const Case& c : cases) {
    const auto edited = [&](const std::string& text, bool here) {
      return here && !c.from.empty() ? replaced(text, c.from, c.to) : text;
    };
    EXPECT_NE(prefix(checkout(edited(script_, !c.in_toolchain), edited(toolchain_, c.in_toolchain)), c.version), before)
        << c.change;
  }
}

}  // namespace
}  // namespace downbook_test
