// scripts/release.sh in a checkout of its own: a git repository of the files
// it reads, with the build stubbed. The archive it makes holds the exe as
// built, the guide as Notepad takes it and checksums that check, each with
// the commit's time; the same commit gives the same archive whatever the
// clock, the time zone, the umask or the zip options of whoever runs it; a
// checkout with changes not committed makes none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "console/text_files.h"
#include "fake_site/program.h"

namespace downbook_test {
namespace {

namespace fs = std::filesystem;

// Bytes that a conversion of line ends or of text would change.
const std::string built_exe("MZ\0\x90\r\n\n\r\xff", 9);

class Release : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"bash", "chmod", "cp", "dirname", "env", "git", "mkdir", "mktemp", "rm", "sed", "sha256sum",
                             "touch", "unzip", "zip", "zipinfo"}) {
      fs::create_symlink(fs::path("/usr/bin") / tool, fs::path(tools_.path()) / tool);
    }
    // The build leaves its exe where the README's build does.
    write_tool(fs::path(tools_.path()) / "cmake",
               "[ \"$1\" != --build ] || { mkdir -p build-windows && printf 'MZ\\0\\x90\\r\\n\\n\\r\\xff' "
               ">build-windows/downbook.exe; }");
    write_tool(checkout_ / "scripts/install-deps.sh", "");
    for (const char* file : {"scripts/release.sh", "scripts/placeholder-host-note.sh", "docs/guide.zh-CN.txt",
                             "CMakeLists.txt", "src/site/site.h"}) {
      write_text(checkout_ / file, read_text(source_ / file));
      fs::permissions(checkout_ / file, fs::status(source_ / file).permissions());
    }
    write_text(checkout_ / ".gitignore", "/build*/\n");
    ASSERT_EQ(git({"init", "-q"}).exit_status, 0);
    ASSERT_EQ(git({"add", "-A"}).exit_status, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "release"}).exit_status, 0);
    commit_ = git({"rev-parse", "HEAD"}).output;
    commit_.pop_back();
    std::smatch version;
    const std::string project = read_text(source_ / "CMakeLists.txt");
    ASSERT_TRUE(std::regex_search(project, version, std::regex("project\\(downbook VERSION ([0-9.]+) ")));
    version_ = version[1];
    archive_ = checkout_ / "build-windows" / ("downbook-" + version_ + "-windows.zip");
  }
  static void write_tool(const fs::path& path, const std::string& body) {
    write_text(path, "#!/usr/bin/bash\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
  }
  std::vector<std::string> environment(const std::string& time_zone = "UTC") const {
    return {"PATH=" + tools_.path(), "HOME=" + home_.path(), "TZ=" + time_zone, "GIT_AUTHOR_NAME=Release Test",
            "GIT_AUTHOR_EMAIL=release@test.invalid", "GIT_COMMITTER_NAME=Release Test",
            "GIT_COMMITTER_EMAIL=release@test.invalid", "GIT_AUTHOR_DATE=2024-03-05T06:07:08Z",
            "GIT_COMMITTER_DATE=2024-03-05T06:07:08Z"};
  }
  fake::Transcript run(const std::vector<std::string>& argv, std::vector<std::string> env = {}) const {
    if (env.empty()) env = environment();
    return fake::run_command({argv, env}, "", std::chrono::seconds(60));
  }
  fake::Transcript git(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"/usr/bin/git", "-C", checkout_.string()});
    return run(arguments);
  }
  fake::Transcript release(std::vector<std::string> env = {}, const std::string& umask = "022") const {
    return run({"/usr/bin/bash", "-c", "umask " + umask + " && exec bash " + checkout_.string() + "/scripts/release.sh"},
               std::move(env));
  }

  const fs::path source_ = fs::path(RELEASE_SCRIPT).parent_path().parent_path();
  fake::TempFolder tools_, home_, folder_;
  const fs::path checkout_ = fs::path(folder_.path()) / "checkout";
  std::string commit_, version_;
  fs::path archive_;
};

TEST_F(Release, TheArchiveHoldsTheExeTheGuideForNotepadAndTheirChecksums) {
  const fake::Transcript made = release();
  ASSERT_EQ(made.exit_status, 0) << made.errors;
  EXPECT_NE(made.output.find("of commit " + commit_), std::string::npos) << made.output;

  // In this order, with the commit's time (in UTC) and these permissions, and nothing else.
  const std::string folder = "downbook-" + version_ + "/";
  const fake::Transcript listed = run({"/usr/bin/zipinfo", "-T", archive_.string()});
  const std::regex entry("(\\S+) +3\\.0 unx +\\d+ [bt]- \\S+ (\\S+) (\\S+)");
  std::vector<std::string> entries;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch parts;
    if (std::regex_match(line, parts, entry)) entries.push_back(parts[1].str() + " " + parts[2].str() + " " + parts[3].str());
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"-rwxr-xr-x 20240305.060708 " + folder + "downbook.exe",
                                               "-rw-r--r-- 20240305.060708 " + folder + "README.txt",
                                               "-rw-r--r-- 20240305.060708 " + folder + "SHA256SUMS.txt"}))
      << listed.output;

  const fs::path unpacked = fs::path(folder_.path()) / "unpacked";
  ASSERT_EQ(run({"/usr/bin/unzip", "-q", archive_.string(), "-d", unpacked.string()}).exit_status, 0);
  EXPECT_EQ(read_text(unpacked / folder / "downbook.exe"), built_exe);

  // UTF-8 with a byte-order mark and CR LF line ends, the version and the commit filled in.
  const std::string guide = read_text(unpacked / folder / "README.txt");
  EXPECT_TRUE(guide.starts_with("\xef\xbb\xbf" "downbook 使用说明\r\n"));
  EXPECT_FALSE(std::regex_search(guide, std::regex("[^\r]\n"))) << "a line without CR";
  EXPECT_NE(guide.find("版本 " + version_ + "(由源代码提交 " + commit_ + " 构建)\r\n"), std::string::npos);
  EXPECT_FALSE(std::regex_search(guide, std::regex("@[A-Z]+@"))) << "a placeholder left";

  const fake::Transcript checked = run({"/usr/bin/bash", "-c", "cd " + (unpacked / folder).string() +
                                                                   " && sha256sum --strict -c SHA256SUMS.txt"});
  EXPECT_EQ(checked.exit_status, 0) << checked.errors;
  EXPECT_EQ(checked.output, "downbook.exe: OK\nREADME.txt: OK\n");
}

TEST_F(Release, TheSameCommitGivesTheSameArchive) {
  ASSERT_EQ(release().exit_status, 0);
  const std::string first = read_text(archive_);
  // Another day's files, another zone's clock, another umask, and zip
  // options that would turn LF into CR LF and keep the owner.
  const auto yesterday = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(checkout_ / "docs/guide.zh-CN.txt", yesterday);
  fs::last_write_time(checkout_ / "build-windows/downbook.exe", yesterday);
  std::vector<std::string> env = environment("Asia/Shanghai");
  env.push_back("ZIP=-l -y");
  const fake::Transcript again = release(env, "077");
  ASSERT_EQ(again.exit_status, 0) << again.errors;
  EXPECT_TRUE(read_text(archive_) == first) << "the archive changed";
}

TEST_F(Release, AChangedCheckoutMakesNoArchive) {
  write_text(checkout_ / "docs/guide.zh-CN.txt", "changed\n");
  const fake::Transcript refused = release();
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.errors.find("changes that are not committed"), std::string::npos) << refused.errors;
  EXPECT_NE(refused.errors.find("docs/guide.zh-CN.txt"), std::string::npos) << refused.errors;
  EXPECT_FALSE(fs::exists(archive_));
}

}  // namespace
}  // namespace downbook_test
