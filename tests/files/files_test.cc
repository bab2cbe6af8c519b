#include "files/files.h"

#include "files/append_file.h"
#include "files/disk.h"
#include "files/lock.h"
#include "files/replacement.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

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
  // One left behind by a program that was killed is cleared away first.
  {
    AppendFile leftover(Replacement::building_name(book));
    leftover.write("残留");
    leftover.close();
  }
  {
    Replacement next(system_disk(), book);
    next.write("新\n");
    next.commit();
  }
  EXPECT_EQ(read_bytes(book), old + std::string(line_end == "\n" ? "新\n" : "新\r\n"));
  EXPECT_EQ(list_names(root()), Names{"书.txt"});
  EXPECT_EQ(Replacement::building_name(book), at(".书.tm"));
  EXPECT_EQ(Replacement::building_name("书"), ".书.tm");
}

TEST_F(Files, ALinkIsFollowedToWhereItLeads) {
  if (!make_link(base_ / "outside" / "keep.txt", "link.txt", false)) GTEST_SKIP() << "this system makes no symbolic links";
  EXPECT_EQ(final_path(at("link.txt")), final_path(join(outside(), "keep.txt")));
  EXPECT_NE(final_path(at("link.txt")), std::nullopt);
  EXPECT_EQ(final_path(at("missing")), std::nullopt);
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
