#include "storage/book_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <utility>

#include "files/files.h"
#include "files/replacement.h"
#include "temp_folder.h"

namespace storage {
namespace {

using Names = std::vector<std::string>;

TEST(ChapterFileName, HasAtLeastFiveDigits) {
  EXPECT_EQ(chapter_file_name(0), "00001.txt");
  EXPECT_EQ(chapter_file_name(2), "00003.txt");
  EXPECT_EQ(chapter_file_name(99998), "99999.txt");
  EXPECT_EQ(chapter_file_name(99999), "100000.txt");
}

TEST(MergeOrder, ChapterFilesByNumberThenOtherEntriesByName) {
  EXPECT_EQ(merge_order({"100000.txt", "10000.txt", "99999.txt", "00002.txt", "00001.txt"}),
            (Names{"00001.txt", "00002.txt", "10000.txt", "99999.txt", "100000.txt"}));
  EXPECT_EQ(merge_order({"notes", "00002.txt", "a.txt", "0001.txt", ".txt", "00001.txt"}),
            (Names{"00001.txt", "0001.txt", "00002.txt", ".txt", "a.txt", "notes"}));
}

TEST(LineEnds, CrLfAndLoneCrBecomeLineFeeds) {
  EXPECT_EQ(unify_line_ends("a\r\nb\rc\n\r\r\nd\r"), "a\nb\nc\n\n\nd\n");
  EXPECT_EQ(unify_line_ends("no end"), "no end");
}

// The machine's disk with faults put in on purpose: full after so many
// bytes (what fits is written; a copy of an old book that does not fit is
// made and then refused), a flush, a close, a rename or a removal that fails,
// a file that cannot be copied, one that is read-only whoever runs the test,
// one that another program holds, and anything at all thrown where the merge
// lists, reads or removes.
class FaultyDisk final : public files::DiskWrapper {
 public:
  FaultyDisk() : DiskWrapper(files::system_disk()) {}

  std::optional<size_t> room;  // bytes that can still be written, when limited
  bool sync_fails = false;
  bool close_fails = false;  // once every byte is written
  bool replace_fails = false;
  std::string unremovable;  // a path whose removal is refused
  std::string uncopyable;  // a file whose copy is refused
  std::string read_only;   // a file told to be read-only
  std::string held;        // a file told to be held by another program
  // Called with the call's name ("list_names", "read_bytes", "remove_tree")
  // and its path, on the thread that makes the call: before listing or
  // reading, after removing (so that a test can put something in the removed
  // entry's place).
  std::function<void(std::string_view call, const std::string& path)> fault;

  void remove_tree(const std::string& path) override {
    if (path == unremovable) throw Failure("无法删除 " + path + " (Permission denied)");
    DiskWrapper::remove_tree(path);
    if (fault) fault("remove_tree", path);
  }
  std::vector<std::string> list_names(const std::string& folder) override {
    if (fault) fault("list_names", folder);
    return DiskWrapper::list_names(folder);
  }
  std::string read_bytes(const std::string& path) override {
    if (fault) fault("read_bytes", path);
    return DiskWrapper::read_bytes(path);
  }
  bool is_read_only(const std::string& path) override { return path == read_only || DiskWrapper::is_read_only(path); }
  void check_not_held(const std::string& path) override {
    if (path == held) throw Failure("无法写入文件 " + path + " (Sharing violation),可能有其他程序正在使用它,请关闭该程序后重新下载");
    DiskWrapper::check_not_held(path);
  }
  std::unique_ptr<files::WritableFile> open_append(const std::string& path) override {
    return std::make_unique<File>(*this, DiskWrapper::open_append(path), path);
  }
  std::unique_ptr<files::WritableFile> open_new_version(const std::string& path, const std::string& from,
                                                        const std::string& shown) override {
    if (!from.empty() && from == uncopyable) throw Failure("无法读取文件 " + shown + " (Permission denied)");
    auto file = std::make_unique<File>(*this, DiskWrapper::open_new_version(path, from, shown), shown);
    if (room && !from.empty()) {
      const std::uintmax_t copied = DiskWrapper::size(from).value_or(0);
      if (copied > *room) throw Failure("无法写入文件 " + shown + " (No space left on device)");
      *room -= copied;
    }
    return file;
  }
  void replace(const std::string& from, const std::string& to) override {
    if (replace_fails) throw Failure("无法写入文件 " + to + " (Input/output error)");
    DiskWrapper::replace(from, to);
  }

 private:
  class File final : public files::WritableFile {
   public:
    File(FaultyDisk& disk, std::unique_ptr<files::WritableFile> file, std::string shown)
        : disk_(disk), file_(std::move(file)), shown_(std::move(shown)) {}
    void write(std::string_view text) override {
      if (disk_.room && text.size() > *disk_.room) {
        file_->write(text.substr(0, std::exchange(*disk_.room, 0)));
        throw Failure("无法写入文件 " + shown_ + " (No space left on device)");
      }
      if (disk_.room) *disk_.room -= text.size();
      file_->write(text);
    }
    void sync() override {
      if (disk_.sync_fails) throw Failure("无法写入文件 " + shown_ + " (Input/output error)");
      file_->sync();
    }
    void close() override {
      file_->close();
      if (disk_.close_fails) throw Failure("无法写入文件 " + shown_ + " (Input/output error)");
    }

   private:
    FaultyDisk& disk_;
    std::unique_ptr<files::WritableFile> file_;
    std::string shown_;
  };
};

class Book : public ::testing::Test {
 protected:
  std::string root() const { return root_.path(); }
  std::string book_file() const { return files::join(root(), "书.txt"); }
  std::string read(const std::string& path) const { return files::read_bytes(path); }
  // A prepared book folder with these chapter files in it.
  void chapters(const std::vector<std::pair<std::string, std::string>>& files) {
    folder_.prepare();
    folder_.create();
    for (const auto& [name, bytes] : files) fake::put_file(files::join(folder_.path(), name), bytes);
  }

  fake::TempFolder root_;
  FaultyDisk disk_;
  BookFolder folder_{disk_, root_.path(), "书"};
  Progress progress_;
};

TEST_F(Book, PathsAreWholeAndWorkedOutFromTheRootAndTheTitle) {
  const BookFolder folder(disk_, root(), "../甲:乙");
  EXPECT_EQ(folder.name(), "___甲_乙");
  EXPECT_EQ(folder.path(), files::join(root(), "___甲_乙"));
  EXPECT_EQ(folder.book_path(), files::join(root(), "___甲_乙.txt"));
  EXPECT_THROW(BookFolder(disk_, root(), ""), Failure);
}

TEST_F(Book, TheRootIsMadeWhenMissingAndRefusedWhenItIsAFile) {
  const std::string missing = files::join(root(), "DownBook");
  BookFolder folder(disk_, missing, "书");
  EXPECT_FALSE(folder.root_exists());
  folder.make_root();
  EXPECT_TRUE(files::is_directory(missing));
  folder.make_root();  // found again

  fake::put_file(files::join(root(), "file"), "x");
  EXPECT_THROW(BookFolder(disk_, files::join(root(), "file"), "书").make_root(), Failure);
}

TEST_F(Book, PreparingReplacesAnOldFolderAndKeepsASecondProgramOff) {
  {
    BookFolder first(disk_, root(), "书");
    first.prepare();
    first.create();
    fake::put_file(files::join(first.path(), "00001.txt"), "旧");
    BookFolder second(disk_, root(), "书");
    EXPECT_THROW(second.prepare(), Failure);  // the first one holds the title
    EXPECT_TRUE(files::exists(files::join(first.path(), "00001.txt")));
  }
  BookFolder again(disk_, root(), "书");
  again.prepare();
  again.create();
  EXPECT_EQ(files::list_names(again.path()), Names{});
}

TEST_F(Book, AFileInTheFoldersPlaceIsLeftAlone) {
  fake::put_file(files::join(root(), "书"), "不是文件夹");
  EXPECT_THROW(folder_.prepare(), Failure);
  EXPECT_EQ(read(files::join(root(), "书")), "不是文件夹");
}

TEST_F(Book, AChapterFileGoesIntoTheFolderByNumberWithItsNameAnEmptyLineAndItsText) {
  chapters({});
  folder_.open_chapter(11).save("第12章", "甲\n乙");
  const std::string line_end(files::line_end);
  EXPECT_EQ(read(files::join(folder_.path(), "00012.txt")),
            "第12章" + line_end + line_end + "甲" + line_end + "乙" + line_end);
}

// A chapter file that is not saved whole (the disk fills part-way through
// it, its close fails once every byte is written, or it is never saved) is
// removed, or else left out of the merge: the book has the other chapters.
TEST_F(Book, AChapterFileNotSavedWholeNeverReachesTheBook) {
  const struct {
    const char* what;
    void (*fault)(FaultyDisk&);
    std::string reason;
  } faults[] = {
      {"a full disk", [](FaultyDisk& disk) { disk.room = 4; }, "No space left on device"},
      {"a failing close", [](FaultyDisk& disk) { disk.close_fails = true; }, "Input/output error"},
  };
  const std::string line_end(files::line_end);
  for (const auto& fault : faults) {
    for (const bool removable : {true, false}) {
      SCOPED_TRACE(std::string(fault.what) + (removable ? "" : ", the file unremovable"));
      fake::TempFolder root;
      FaultyDisk disk;
      BookFolder folder(disk, root.path(), "书");
      folder.prepare();
      folder.create();
      folder.open_chapter(0).save("一", "a");
      const std::string torn = files::join(folder.path(), "00002.txt");
      if (!removable) disk.unremovable = torn;
      fault.fault(disk);
      try {
        folder.open_chapter(1).save("二", "bbbbbbbb");
        ADD_FAILURE() << "the chapter was saved";
      } catch (const Failure& failure) {
        const std::string said = failure.what();
        EXPECT_TRUE(said.starts_with("无法写入文件 " + torn + " (" + fault.reason + ")")) << said;
        const std::string left_out = ";无法删除 " + torn + " (Permission denied),这个不完整的文件不会合并到书中";
        EXPECT_EQ(said.ends_with(left_out), !removable) << said;
      }
      disk.room.reset();
      disk.close_fails = false;
      folder.open_chapter(2);  // goes unsaved
      folder.open_chapter(3).save("四", "d");
      EXPECT_FALSE(files::exists(files::join(folder.path(), "00003.txt")));
      if (removable) {
        EXPECT_FALSE(files::exists(torn));
      } else {
        EXPECT_NE(files::read_bytes(torn), "");
      }
      Progress progress;
      folder.merge(progress);
      EXPECT_EQ(progress.done, 2u);
      EXPECT_EQ(files::read_bytes(folder.book_path()),
                "一" + line_end + line_end + "a" + line_end + "四" + line_end + line_end + "d" + line_end);
    }
  }
}

TEST_F(Book, TheMergeAppendsChaptersInOrderAndTheFolderGoes) {
  fake::put_file(book_file(), "old\n");
  chapters({{"00002.txt", "二\n\nb\r\n"}, {"00001.txt", "一\n\na\rb\n"}, {"100000.txt", "末\n\nlast"}});
  folder_.merge(progress_);
  EXPECT_EQ(progress_.done, 3u);
  EXPECT_EQ(progress_.total, 3u);
  const std::string merged = "一\n\na\nb\n二\n\nb\n末\n\nlast";
  std::string expected = "old\n";
  for (char c : merged) c == '\n' ? expected += files::line_end : expected += c;
  EXPECT_EQ(read(book_file()), expected);
  folder_.remove();
  EXPECT_FALSE(files::exists(folder_.path()));
}

TEST_F(Book, AnEmptyFolderGivesAnEmptyBookFile) {
  chapters({});
  folder_.merge(progress_);
  EXPECT_EQ(read(book_file()), "");
}

// Whatever stops a merge, the book file is as it was, or missing when it was,
// the chapters stay, and nothing is left beside them.
TEST_F(Book, AMergeThatStopsLeavesTheBookFileAsItWasAndKeepsTheChapters) {
  using Fault = std::function<void(FaultyDisk&, const std::string& book)>;
  // Thrown when the merge reads or lists `name`.
  const auto throwing_at = [](std::string_view call, std::string name, auto thrown) -> Fault {
    return [=](FaultyDisk& disk, const std::string&) {
      disk.fault = [=](std::string_view made, const std::string& path) {
        if (made == call && path.ends_with(name)) throw thrown;
      };
    };
  };
  struct Case {
    const char* what;
    Fault fault;
    std::vector<std::pair<std::string, std::string>> files;
    std::string reason;  // in the failure's description
    bool names_book;     // the description names the book file
    bool touched = true;  // the new book had begun, and was thrown away unfinished
    bool needs_book = false;  // only where there is a book file
  };
  const std::vector<std::pair<std::string, std::string>> good = {{"00001.txt", "一\n"}, {"00002.txt", "二\n"}};
  const Case cases[] = {
      {"invalid text", [](FaultyDisk&, const std::string&) {}, {{"00001.txt", "一\n"}, {"00002.txt", "\xff\xfe"}},
       "00002.txt 不是有效的 UTF-8 文本", false},
      {"a folder entry", [](FaultyDisk&, const std::string&) {}, {{"00001.txt", "一\n"}, {"sub/00001.txt", ""}},
       "sub", false},
      {"a full disk as the chapters go in", [](FaultyDisk& disk, const std::string&) { disk.room = 5; }, good,
       "No space left on device", true},
      {"a full disk as the old book is copied", [](FaultyDisk& disk, const std::string&) { disk.room = 1; }, good,
       "No space left on device", true, true, true},
      {"a failing flush", [](FaultyDisk& disk, const std::string&) { disk.sync_fails = true; }, good,
       "Input/output error", true},
      {"a failing rename", [](FaultyDisk& disk, const std::string&) { disk.replace_fails = true; }, good,
       "Input/output error", true, false},
      {"a book file that cannot be read", [](FaultyDisk& disk, const std::string& book) { disk.uncopyable = book; },
       good, "Permission denied", true, false, true},
      {"a read-only book file", [](FaultyDisk& disk, const std::string& book) { disk.read_only = book; }, good,
       "是只读文件,不予写入,请取消它的只读属性后重新下载", true, false, true},
      {"a held book file", [](FaultyDisk& disk, const std::string& book) { disk.held = book; }, good,
       "请关闭该程序后重新下载", true, false, true},
      {"a reader out of memory", throwing_at("read_bytes", "00002.txt", std::bad_alloc()), good, "std::bad_alloc",
       false},
      {"a reader throwing what is no std::exception", throwing_at("read_bytes", "00001.txt", 42), good,
       "发生未知错误", false},
      {"an earlier chapter's failure and a later one's throw", throwing_at("read_bytes", "00002.txt", 42),
       {{"00001.txt", "\xff"}, {"00002.txt", "二\n"}}, "00001.txt 不是有效的 UTF-8 文本", false},
      {"a listing out of memory", throwing_at("list_names", "书", std::bad_alloc()), good, "std::bad_alloc", false},
  };
  for (const bool book_existed : {true, false}) {
    for (const Case& c : cases) {
      if (!book_existed && c.needs_book) continue;
      SCOPED_TRACE(std::string(c.what) + (book_existed ? ", with a book file" : ", without one"));
      fake::TempFolder root;
      FaultyDisk disk;
      BookFolder folder(disk, root.path(), "书");
      const std::string book = folder.book_path();
      if (book_existed) fake::put_file(book, "旧\n");
      folder.prepare();
      folder.create();
      for (const auto& [name, bytes] : c.files) fake::put_file(files::join(folder.path(), name), bytes);
      c.fault(disk, book);
      Progress progress;
      try {
        folder.merge(progress);
        ADD_FAILURE() << "the merge went through";
      } catch (const MergeFailure& failure) {
        const std::string said = failure.what();
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find(book + " ") != std::string::npos, c.names_book) << said;
        EXPECT_EQ(failure.book_file_touched, c.touched);
      }
      disk.fault = nullptr;
      if (book_existed) {
        EXPECT_EQ(files::read_bytes(book), "旧\n");
      } else {
        EXPECT_FALSE(files::exists(book));
      }
      EXPECT_TRUE(files::exists(files::join(folder.path(), "00001.txt")));
      Names beside = {files::hidden_name("书", ".lk"), "书"};
      if (book_existed) beside.push_back("书.txt");
      Names found = files::list_names(root.path());
      std::sort(found.begin(), found.end());
      std::sort(beside.begin(), beside.end());
      EXPECT_EQ(found, beside);
    }
  }
}

TEST_F(Book, TheMergeTellsTheBytesTheBookFileHeldBefore) {
  chapters({{"00001.txt", "一\n"}});
  EXPECT_EQ(folder_.merge(progress_), 0u);  // no book file yet
  const std::uintmax_t first = files::read_bytes(book_file()).size();
  folder_.remove();
  chapters({{"00001.txt", "二\n"}});
  EXPECT_EQ(folder_.merge(progress_), first);
}

// A folder name of 255 bytes, as long as a name can be here, leaves no room
// for ".txt" after it, but the lock's name and the new book's are short: the
// chapters are written, and the merge fails on the book file's own name.
TEST_F(Book, AFolderNameAtTheLimitIsDownloadedAndItsChaptersKept) {
  const std::string title(255, 'x');
  BookFolder folder(disk_, root(), title);
  folder.prepare();
  folder.create();
  folder.open_chapter(0).save("一", "");
  try {
    folder.merge(progress_);
    ADD_FAILURE() << "a book file of " << title.size() + 4 << " bytes was made";
  } catch (const MergeFailure& failure) {
    EXPECT_TRUE(std::string(failure.what()).starts_with("无法写入文件 " + folder.book_path() + " (")) << failure.what();
  }
  EXPECT_EQ(files::list_names(folder.path()), Names{"00001.txt"});
  Names found = files::list_names(root());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Names{files::hidden_name(title, ".lk"), title}));
}

// Links as the system makes them; where it cannot (wine), the test is skipped.
bool make_link(const std::string& target, const std::string& at) {
  std::error_code error;
  std::filesystem::create_symlink(fake::native_path(target), fake::native_path(at), error);
  return !error && files::is_link(at);
}

// The book folder goes after the merge, and the lock's file when the book is
// done: a book file that leads into either would go with them. One that
// leads to nothing is refused for that.
TEST_F(Book, ABookFileLinkedIntoTheBooksOwnFolderOrLockOrToNothingIsNeverWritten) {
  chapters({{"00001.txt", "一\n"}});
  const std::string lock = files::join(root(), files::hidden_name(folder_.name(), ".lk"));
  ASSERT_TRUE(files::exists(lock));
  const struct {
    std::string target;
    std::string leads_to;
  } cases[] = {
      {folder_.path(), "本书的章节文件夹"},
      {files::join(folder_.path(), "00001.txt"), "本书的章节文件夹"},
      {lock, "程序自己的隐藏文件"},
      {files::join(root(), "不在.txt"), "的文件不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::filesystem::remove(fake::native_path(book_file()));
    if (!make_link(c.target, book_file())) GTEST_SKIP() << "this system makes no symbolic links";
    try {
      folder_.merge(progress_);
      ADD_FAILURE() << "the merge went through";
    } catch (const MergeFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), "书籍文件 " + book_file() + " 是链接,指向" + c.leads_to + ",不予写入");
      EXPECT_FALSE(failure.book_file_touched);
    }
    EXPECT_EQ(files::list_names(folder_.path()), Names{"00001.txt"});
    EXPECT_EQ(read(files::join(folder_.path(), "00001.txt")), "一\n");
    EXPECT_EQ(read(lock), "");
  }
}

// A book file the merge would refuse is refused as the book is prepared, in
// the merge's words, before the old book folder goes: the chapters of an
// earlier download stay, and so does the book file.
TEST_F(Book, PreparingRefusesABookFileTheMergeWouldRefuseTouchingNothing) {
  const fake::TempFolder outside;
  const std::string kept = files::join(outside.path(), "keep.txt");
  fake::put_file(kept, "keep");
  const std::string old_chapter = files::join(folder_.path(), "00001.txt");
  const std::string lock = files::join(root(), files::hidden_name(folder_.name(), ".lk"));
  const std::string link = "书籍文件 " + book_file() + " 是链接,指向";
  const struct {
    const char* what;
    std::string link_to;  // where the book file leads; none for a file of its own
    void (*fault)(FaultyDisk&, const std::string& book);
    std::string said;
  } cases[] = {
      {"read-only", "", [](FaultyDisk& disk, const std::string& book) { disk.read_only = book; },
       "书籍文件 " + book_file() + " 是只读文件,不予写入,请取消它的只读属性后重新下载"},
      {"held", "", [](FaultyDisk& disk, const std::string& book) { disk.held = book; },
       "无法写入文件 " + book_file() + " (Sharing violation),可能有其他程序正在使用它,请关闭该程序后重新下载"},
      {"a link out of the root", kept, nullptr, link + "下载文件夹以外,不予写入"},
      {"a link into the old book folder", old_chapter, nullptr, link + "本书的章节文件夹,不予写入"},
      {"a link to the book's lock", lock, nullptr, link + "程序自己的隐藏文件,不予写入"},
      {"a link to nothing", files::join(root(), "不在.txt"), nullptr, link + "的文件不存在,不予写入"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(fake::native_path(book_file()));
    disk_.read_only = disk_.held = "";
    fake::put_file(old_chapter, "旧章");
    if (c.link_to.empty()) {
      fake::put_file(book_file(), "旧\n");
      c.fault(disk_, book_file());
    } else if (!make_link(c.link_to, book_file())) {
      continue;  // this system makes no symbolic links
    }
    try {
      folder_.prepare();
      ADD_FAILURE() << "prepared";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.said);
    }
    EXPECT_EQ(read(old_chapter), "旧章");
    EXPECT_EQ(files::is_link(book_file()), !c.link_to.empty());
    if (c.link_to.empty()) {
      EXPECT_EQ(read(book_file()), "旧\n");
    }
    EXPECT_EQ(read(kept), "keep");
  }
}

// Two titles whose book files lead to one file: while one merges into it,
// the other is refused, touching nothing of the first's merge, and keeps its
// chapters for a later merge.
TEST_F(Book, TwoBookFilesLinkedToOneFileAreMergedOneAtATime) {
  const std::string shared = files::join(files::join(root(), "藏书"), "共.txt");
  fake::put_file(shared, "旧\n");
  BookFolder first(disk_, root(), "甲");
  BookFolder second(disk_, root(), "乙");
  for (BookFolder* folder : {&first, &second}) {
    if (!make_link(shared, folder->book_path())) GTEST_SKIP() << "this system makes no symbolic links";
    folder->prepare();
    folder->create();
    folder->open_chapter(0).save(folder->name(), "");
  }
  const std::string building = files::Replacement::building_name(shared);
  bool refused = false;
  disk_.fault = [&](std::string_view call, const std::string& path) {
    if (call != "list_names" || path != first.path()) return;
    ASSERT_TRUE(files::exists(building));
    try {
      Progress progress;
      second.merge(progress);
      ADD_FAILURE() << "both merged at once";
    } catch (const MergeFailure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "无法写入文件 " + *files::final_path(shared) + " (另一个窗口正在写入它),请等它写完后重新下载");
      EXPECT_FALSE(failure.book_file_touched);
      refused = true;
    }
    EXPECT_TRUE(files::exists(building));
  };
  first.merge(progress_);
  disk_.fault = nullptr;
  EXPECT_TRUE(refused);
  const std::string line_end(files::line_end);
  const std::string first_book = "旧\n甲" + line_end + line_end + line_end;
  EXPECT_EQ(read(shared), first_book);
  EXPECT_EQ(files::list_names(second.path()), Names{"00001.txt"});
  second.merge(progress_);
  EXPECT_EQ(read(shared), first_book + "乙" + line_end + line_end + line_end);
  EXPECT_EQ(files::list_names(files::join(root(), "藏书")), Names{"共.txt"});
}

// A link put where the new book is to be built, between the removal of what
// was there and the making of the new file, is never written through.
TEST_F(Book, TheNewBookIsNeverBuiltThroughALink) {
  const fake::TempFolder outside;
  const std::string kept = files::join(outside.path(), "keep.txt");
  fake::put_file(kept, "keep");
  if (!make_link(kept, files::join(outside.path(), "link"))) GTEST_SKIP() << "this system makes no symbolic links";
  for (const bool book_existed : {false, true}) {
    SCOPED_TRACE(book_existed ? "with a book file" : "without one");
    if (book_existed) fake::put_file(book_file(), "旧\n");
    chapters({{"00001.txt", "一\n"}});
    const std::string building = files::Replacement::building_name(book_file());
    bool planted = false;
    disk_.fault = [&](std::string_view call, const std::string& path) {
      if (call == "remove_tree" && path == building && !planted) planted = make_link(kept, building);
    };
    EXPECT_THROW(folder_.merge(progress_), MergeFailure);
    disk_.fault = nullptr;
    EXPECT_TRUE(planted);
    EXPECT_EQ(read(kept), "keep");
    files::remove_tree(building);
    folder_.remove();
  }
}

}  // namespace
}  // namespace storage
