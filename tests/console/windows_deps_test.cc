// The folder scripts/windows-deps.sh names for the cross-built libcurl and
// libxml2, asked for with --prefix: a change to how they are built names
// another folder, so that a machine keeping an older one never links it, while
// every checkout of the same build shares one. And the build into it, with
// the archive and the compilers stubbed: one at a time, and whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "console/text_files.h"
#include "fake_site/background_program.h"
#include "fake_site/program.h"

namespace downbook_test {
namespace {

namespace fs = std::filesystem;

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
  // What the build runs besides: the archive has each source in the
  // installed version, apt-get fetches it and dpkg-source unpacks it into an
  // empty folder. cmake writes what it is asked to the log: the source
  // folder, the C flags and the install folder of each configure, the folder
  // of each build and each install. A build waits while the hold file exists, and fails for
  // the source named in DOWNBOOK_TEST_FAIL; an install leaves a file named
  // for the build folder and, for curl, a libcurl.pc with the features the
  // script asks for.
  void stub_the_build() {
    for (const char* used : {"basename", "flock", "grep", "id", "mkdir", "mktemp", "mv", "nproc", "rm", "sed", "sleep",
                             "tail", "touch"}) {
      fs::create_symlink(fs::path("/usr/bin") / used, fs::path(tools_.path()) / used);
    }
    tool("apt-cache", "echo \"Version: $DOWNBOOK_TEST_VERSION\"");
    tool("apt-get", "touch libxml2_1.0-1.dsc curl_1.0-1.dsc");
    tool("dpkg-source", "mkdir \"$4\"");
    tool("cmake", R"sh(case $1 in
  -S)
    for option in "$@"; do
      case $option in
        -DCMAKE_C_FLAGS=*) flags=${option#*=} ;;
        -DCMAKE_INSTALL_PREFIX=*) prefix=${option#*=} ;;
      esac
    done
    echo "configure $PWD/$2|$flags|$prefix" >>"$DOWNBOOK_TEST_LOG" ;;
  --build)
    echo "build $PWD/$2" >>"$DOWNBOOK_TEST_LOG"
    while [ -e "$DOWNBOOK_TEST_HOLD" ]; do sleep 0.05; done
    [[ -z $DOWNBOOK_TEST_FAIL || $2 != $DOWNBOOK_TEST_FAIL-build ]] || { echo "the build failed"; exit 1; } ;;
  --install)
    echo "install $PWD/$2" >>"$DOWNBOOK_TEST_LOG"
    mkdir -p "$4/lib/pkgconfig"
    touch "$4/$(basename "$2")"
    [[ $2 != curl-build ]] || echo "supported_features=SSL IPv6 SSPI NTLM SPNEGO" >"$4/lib/pkgconfig/libcurl.pc" ;;
esac)sh");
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
  fake::Command script(const std::string& checkout, std::vector<std::string> arguments,
                       const std::string& version = "1.0-1", const std::string& failing = "") {
    arguments.insert(arguments.begin(), {"/usr/bin/bash", checkout + "/scripts/windows-deps.sh"});
    return {arguments,
            {"PATH=" + tools_.path(), "HOME=/nonexistent", "XDG_CACHE_HOME=" + cache_.path(), "TMPDIR=" + temp_.path(),
             "DOWNBOOK_TEST_VERSION=" + version, "DOWNBOOK_TEST_LOG=" + log_, "DOWNBOOK_TEST_HOLD=" + hold_,
             "DOWNBOOK_TEST_FAIL=" + failing}};
  }
  std::string prefix(const std::string& checkout, const std::string& version = "1.0-1") {
    const fake::Transcript transcript = fake::run_command(script(checkout, {"--prefix"}, version), "", std::chrono::seconds(30));
    EXPECT_EQ(transcript.exit_status, 0) << transcript.errors;
    EXPECT_EQ(transcript.errors, "");
    return transcript.output;
  }

  const fs::path source_ = fs::path(WINDOWS_DEPS_SCRIPT).parent_path().parent_path();
  const std::string script_ = read_text(source_ / "scripts/windows-deps.sh");
  const std::string toolchain_ = read_text(source_ / "cmake/mingw-w64-x86_64.cmake");
  fake::TempFolder tools_, checkouts_, cache_, temp_, test_;
  const std::string log_ = test_.path() + "/cmake.log";
  const std::string hold_ = test_.path() + "/hold";
  int checkouts_made_ = 0;
};

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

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

TEST_F(WindowsDeps, TwoBuildsAtOnceTakeTurnsAndTheSecondReusesTheFirstOnesFolder) {
  stub_the_build();
  const std::string source = checkout(script_, toolchain_);
  std::string folder = prefix(source);
  folder.pop_back();
  write_text(hold_, "");
  fake::BackgroundProgram first(script(source, {}));
  // The first one is at its first build, holding the lock, when the second starts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (read_text(log_).find("build ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(read_text(log_).find("build "), std::string::npos) << "the first build never started";
  fake::BackgroundProgram second(script(source, {}));
  EXPECT_EQ(second.read_line(std::chrono::seconds(60)),
            "windows-deps: another build of the Windows libraries is running; waiting for it to finish");
  fs::remove(hold_);
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);

  // libxml2 then curl, each built once, from sources in a temporary folder
  // that the C flags map away, for the final folder but installed elsewhere.
  const std::vector<std::string> log = lines_of(read_text(log_));
  ASSERT_EQ(log.size(), 6u) << read_text(log_);
  const std::regex configured("configure (.*)/(libxml2|curl)\\|(.*)\\|(.*)");
  for (int i : {0, 3}) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(log[i], parts, configured)) << log[i];
    EXPECT_EQ(parts[2], i == 0 ? "libxml2" : "curl");
    EXPECT_NE(parts[3].str().find("-ffile-prefix-map=" + parts[1].str() + "/="), std::string::npos) << log[i];
    EXPECT_EQ(parts[4], folder);
    EXPECT_EQ(log[i + 1], "build " + parts[1].str() + "/" + parts[2].str() + "-build");
    EXPECT_EQ(log[i + 2], "install " + parts[1].str() + "/" + parts[2].str() + "-build");
  }
  EXPECT_EQ(names_in(folder), (std::set<std::string>{".complete", "curl-build", "lib", "libxml2-build"}));
  const std::string cache = fs::path(folder).parent_path().string();
  EXPECT_EQ(names_in(cache), (std::set<std::string>{fs::path(folder).filename().string(),
                                                    fs::path(folder).filename().string() + ".lock"}));
  EXPECT_EQ(names_in(temp_.path()), std::set<std::string>{});
}

TEST_F(WindowsDeps, AFailedBuildLeavesNoFolderBehindAndTheNextBuildsAnew) {
  stub_the_build();
  const std::string source = checkout(script_, toolchain_);
  std::string folder = prefix(source);
  folder.pop_back();
  const fake::Transcript failed = fake::run_command(script(source, {}, "1.0-1", "curl"), "", std::chrono::seconds(60));
  EXPECT_NE(failed.exit_status, 0);
  EXPECT_NE(failed.errors.find("the build failed"), std::string::npos) << failed.errors;
  const std::string cache = fs::path(folder).parent_path().string();
  EXPECT_EQ(names_in(cache), std::set<std::string>{fs::path(folder).filename().string() + ".lock"});
  EXPECT_EQ(names_in(temp_.path()), std::set<std::string>{});

  const fake::Transcript built = fake::run_command(script(source, {}), "", std::chrono::seconds(60));
  EXPECT_EQ(built.exit_status, 0) << built.errors;
  EXPECT_TRUE(fs::exists(folder + "/.complete"));
  EXPECT_TRUE(fs::exists(folder + "/curl-build"));
}

}  // namespace
}  // namespace downbook_test
