/*
 * Checks how a folder of chapter files becomes one book file beside it. The entries are put in
 * order by number, their line ends are unified, and the text goes after whatever the book file
 * already held. Success returns the book's path and removes the folder; a failure returns no value
 * and keeps the folder. Each merge test works in its own temporary root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_site/program.h"
#include "storage/merge.h"
#include "files/files.h"

namespace storage {
namespace {

using Names = std::vector<std::string>;

TEST(MergeOrder, ChapterFilesByNumberThenOtherEntriesByName) {
  EXPECT_EQ(merge_order({"100000.txt", "10000.txt", "99999.txt", "00002.txt", "00001.txt"}),
            (Names{"00001.txt", "00002.txt", "10000.txt", "99999.txt", "100000.txt"}));
  // 0001.txt also counts as number 1 and follows 00001.txt; .txt has no digits, so it sorts by
  // name among the others.
  EXPECT_EQ(merge_order({"notes", "00002.txt", "a.txt", "0001.txt", ".txt", "00001.txt"}),
            (Names{"00001.txt", "0001.txt", "00002.txt", ".txt", "a.txt", "notes"}));
}

TEST(LineEnds, CrLfAndLoneCrBecomeLineFeeds) {
  // The \n\r\r\n after c is a line feed, a lone CR and a CR LF pair, so it gives three line feeds,
  // not four.
  EXPECT_EQ(unify_line_ends("a\r\nb\rc\n\r\r\nd\r"), "a\nb\nc\n\n\nd\n");
  EXPECT_EQ(unify_line_ends("no end"), "no end");
}

class Hebing : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = std::filesystem::current_path(); }
  // A finished merge leaves the working directory in root_, and Windows cannot remove a current
  // directory, so this must go back before root_ is destroyed.
  void TearDown() override { std::filesystem::current_path(saved_); }

  std::string book_folder() const { return files::join(root_.path(), "书"); }
  std::string book_file() const { return files::join(root_.path(), "书.txt"); }
  void chapter(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(book_folder());
    std::ofstream(files::join(book_folder(), name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& path) const { return files::read_bytes(path); }

  fake::TempFolder root_;
  std::filesystem::path saved_;
  Progress progress_;
};

TEST_F(Hebing, AppendsChaptersInOrderAndRemovesTheFolder) {
  std::ofstream(book_file(), std::ios::binary) << "old\n";
  chapter("00002.txt", "二\n\nb\r\n");
  chapter("00001.txt", "一\n\na\rb\n");
  chapter("100000.txt", "末\n\nlast");
  EXPECT_EQ(hebing(root_.path(), "书", progress_), book_file());
  EXPECT_EQ(progress_.done, 3u);
  EXPECT_EQ(progress_.total, 3u);
  // Nothing is put between chapters, and the last one gains no line feed.
  EXPECT_EQ(read(book_file()), "old\n一\n\na\nb\n二\n\nb\n末\n\nlast");
  EXPECT_FALSE(files::exists(book_folder()));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(root_.path()));
}

TEST_F(Hebing, AnEmptyFolderGivesAnEmptyBookFile) {
  std::filesystem::create_directories(book_folder());
  EXPECT_EQ(hebing(root_.path(), "书", progress_), book_file());
  EXPECT_EQ(read(book_file()), "");
  EXPECT_FALSE(files::exists(book_folder()));
}

// A merge that stops leaves the book file as it was, or missing when it was.
TEST_F(Hebing, InvalidTextStopsTheMergeAndKeepsTheFolder) {
  std::ofstream(book_file(), std::ios::binary) << "旧\n";
  chapter("00001.txt", "一\n");
  // Neither byte can occur in UTF-8. A valid chapter sorts before this one, so text written too
  // early would show in the book file.
  chapter("00002.txt", "\xff\xfe");
  chapter("00003.txt", "三\n");
  EXPECT_EQ(hebing(root_.path(), "书", progress_), std::nullopt);
  EXPECT_EQ(read(book_file()), "旧\n");
  EXPECT_TRUE(files::exists(files::join(book_folder(), "00003.txt")));
}

TEST_F(Hebing, AFolderEntryStopsTheMerge) {
  chapter("00001.txt", "一\n");
  std::filesystem::create_directories(files::join(book_folder(), "sub"));
  EXPECT_EQ(hebing(root_.path(), "书", progress_), std::nullopt);
  EXPECT_FALSE(files::exists(book_file()));
  EXPECT_TRUE(files::exists(book_folder()));
  EXPECT_EQ(files::list_names(root_.path()), Names{"书"});  // nothing left beside it
}

}  // namespace
}  // namespace storage
