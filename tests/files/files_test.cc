#include "files/files.h"

#include "files/append_file.h"
#include "files/disk.h"
#include "files/lock.h"
#include "files/replacement.h"
#include "runtime/failure.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace files {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A fresh folder in the system's temporary folder, with a file outside the
// folder under test that nothing may touch.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(base_ / "root");
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "outside" / "keep.txt", std::ios::binary) << "keep";
  }

  std::string root() const { return (base_ / "root").string(); }
  std::string outside() const { return (base_ / "outside").string(); }
  std::string at(const std::string& name) const { return join(root(), name); }
  Names outside_names() const { return list_names(outside()); }
  // Links made as the system makes them; where it cannot (wine), the test is skipped.
  bool make_link(const fs::path& target, const std::string& name, bool folder) {
    std::error_code error;
    folder ? fs::create_directory_symlink(target, at(name), error) : fs::create_symlink(target, at(name), error);
    return !error && is_link(at(name));
  }

  fake::TempFolder temp_;
  const fs::path base_ = temp_.path();
};

TEST_F(Files, RemovalTakesLinksAwayAndNeverWhatTheyLeadTo) {
  fs::create_directories(at("book") + "/deeper");
  if (!make_link(outside(), "in-place", true) || !make_link(outside(), "book/folder-link", true) ||
      !make_link(base_ / "outside" / "keep.txt", "book/deeper/file-link", false)) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  EXPECT_TRUE(is_directory(at("in-place")));  // it leads to a folder
  remove_tree(at("in-place"));
  remove_tree(at("book"));
  EXPECT_EQ(list_names(root()), Names{});
  EXPECT_EQ(outside_names(), Names{"keep.txt"});
  EXPECT_EQ(read_bytes(join(outside(), "keep.txt")), "keep");
}

TEST_F(Files, AReplacementTakesThePlaceOfTheFileWholeOrNotAtAll) {
  const std::string book = at("书.txt");
  {
    Replacement first(system_disk(), book);  // no file yet: starts empty
    first.write("旧\n");
    first.commit();
  }
  const std::string old = read_bytes(book);
  {
    Replacement dropped(system_disk(), book);
    dropped.write("半本");
  }
  EXPECT_EQ(read_bytes(book), old);
  EXPECT_EQ(list_names(root()), Names{"书.txt"});
  // One left behind by a program that was killed is cleared away first, and
  // so is one of the name that earlier versions built it under.
  for (const std::string& leftover : {Replacement::building_name(book), at(".书.tm")}) {
    AppendFile file(leftover);
    file.write("残留");
    file.close();
  }
  {
    Replacement next(system_disk(), book);
    EXPECT_EQ(next.kept_bytes(), old.size());
    next.write("新\n");
    next.commit();
  }
  EXPECT_EQ(read_bytes(book), old + std::string(line_end == "\n" ? "新\n" : "新\r\n"));
  EXPECT_EQ(list_names(root()), Names{"书.txt"});
  EXPECT_EQ(Replacement::building_name(book), at(hidden_name("书.txt", ".tm")));
  EXPECT_EQ(Replacement::building_name("书.txt"), hidden_name("书.txt", ".tm"));
}

// A second program's replacement of the file would remove the first one's
// new version as a leftover: it is refused while the first lives.
TEST_F(Files, AFileHasOneReplacementAtATime) {
  const std::string book = at("书.txt");
  {
    Replacement first(system_disk(), book);
    first.write("一");
    EXPECT_THROW(Replacement(system_disk(), book), Replacement::Busy);
    EXPECT_TRUE(exists(Replacement::building_name(book)));
    first.commit();
  }
  Replacement(system_disk(), book).commit();  // the lock went with the first
  EXPECT_EQ(read_bytes(book), "一");
  EXPECT_EQ(list_names(root()), Names{"书.txt"});
}

TEST(HiddenName, IsShortHiddenAndOneANameForEachName) {
  const std::string longest(255, 'x');
  const std::string names[] = {"书", "书.txt", "书 ", longest, longest.substr(1) + "y"};
  std::vector<std::string> hidden;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string made = hidden_name(name, ".lk");
    EXPECT_EQ(made.size(), 20u);
    EXPECT_TRUE(made.starts_with('.'));
    EXPECT_TRUE(made.ends_with(".lk"));
    EXPECT_EQ(hidden_name(name, ".lk"), made);
    EXPECT_EQ(hidden_name(name, ".tm"), made.substr(0, 17) + ".tm");
    hidden.push_back(made);
  }
  std::sort(hidden.begin(), hidden.end());
  EXPECT_EQ(std::adjacent_find(hidden.begin(), hidden.end()), hidden.end());
}

// A line feed of the text becomes the platform's line end, but a CR LF of the
// text stays one line end, even across writes; a lone CR stays as it is.
TEST_F(Files, AFileGetsThePlatformsLineEndsAndKeepsCrLfWhole) {
  const struct {
    std::vector<std::string> writes;
    std::string posix;
    std::string windows;
  } cases[] = {
      {{"a\nb\n"}, "a\nb\n", "a\r\nb\r\n"},
      {{"a\r\nb\r\n\r\n"}, "a\r\nb\r\n\r\n", "a\r\nb\r\n\r\n"},
      {{"a\r", "\nb\r", "\n"}, "a\r\nb\r\n", "a\r\nb\r\n"},
      {{"a\rb\r\r\n\n"}, "a\rb\r\r\n\n", "a\rb\r\r\n\r\n"},
      {{"a\r", "b\n"}, "a\rb\n", "a\rb\r\n"},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string path = at(std::to_string(++number) + ".txt");
    SCOPED_TRACE(path);
    AppendFile file(path);
    for (const std::string& text : c.writes) file.write(text);
    file.close();
    EXPECT_EQ(read_bytes(path), line_end == "\n" ? c.posix : c.windows);
  }
}

TEST_F(Files, ALinkIsFollowedToWhereItLeads) {
  if (!make_link(base_ / "outside" / "keep.txt", "link.txt", false)) GTEST_SKIP() << "this system makes no symbolic links";
  EXPECT_EQ(final_path(at("link.txt")), final_path(join(outside(), "keep.txt")));
  EXPECT_NE(final_path(at("link.txt")), std::nullopt);
  EXPECT_EQ(final_path(at("missing")), std::nullopt);
}

// A link at the lock's name is never followed: the lock is refused, naming
// its file, and what the link leads to stays.
TEST_F(Files, ALinkAtTheLocksNameIsRefusedAndItsTargetKept) {
  if (!make_link(base_ / "outside" / "keep.txt", ".书.lk", false)) GTEST_SKIP() << "this system makes no symbolic links";
  try {
    Lock::try_take(at(".书.lk"));
    ADD_FAILURE() << "a lock was taken through a link";
  } catch (const Failure& failure) {
    EXPECT_TRUE(std::string(failure.what()).starts_with("无法打开文件 " + at(".书.lk") + " (")) << failure.what();
    EXPECT_TRUE(std::string(failure.what()).ends_with("),请删除该文件后重新下载")) << failure.what();
  }
  EXPECT_EQ(read_bytes(join(outside(), "keep.txt")), "keep");
}

TEST_F(Files, ALockIsHeldByOneHolderAtATime) {
  const std::string path = at(".书.lk");
  std::optional<Lock> first = Lock::try_take(path);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(Lock::try_take(path).has_value());
  Lock moved = std::move(*first);
  first.reset();  // the moved-from lock holds nothing
  EXPECT_FALSE(Lock::try_take(path).has_value());
  { Lock gone = std::move(moved); }
  EXPECT_TRUE(Lock::try_take(path).has_value());
  EXPECT_EQ(list_names(root()), Names{});  // the lock's file goes with it
}

}  // namespace
}  // namespace files
