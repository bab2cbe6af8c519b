#include "files/files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "files/append_file.h"
#include "files/disk.h"
#include "files/replacement.h"
#include "runtime/failure.h"
#include "runtime/wide.h"

namespace files {
namespace {

std::wstring long_path(const std::string& path) { return wide::from_utf8("\\\\?\\" + path); }

TEST(SafeName, MendsWhatWindowsRefusesInAName) {
  const struct {
    std::string title;
    std::string name;
  } cases[] = {
      {"斗破苍穹", "斗破苍穹"},
      {"为什么?<上>|\"下\"*", "为什么__上___下__"},
      {"tab\there\x1f", "tab_here_"},
      {"结尾. .", "结尾___"},
      {"CON", "CON_"},
      {"nul.txt", "nul_.txt"},
      {"Com1 .a.b", "Com1_ .a.b"},
      {"LPT9", "LPT9_"},
      {"COM0", "COM0_"},
      {"lpt0.txt", "lpt0_.txt"},
      {"COM¹", "COM¹_"},
      {"com².log", "com²_.log"},
      {"LPT³  .x", "LPT³_  .x"},
      {"conin$", "conin$_"},
      {"CONOUT$.txt", "CONOUT$_.txt"},
      {"CON. .txt", "CON_. .txt"},
      {"CON .", "CON__"},  // no device once its trailing dot and space are mended
      {"CONSOLE", "CONSOLE"},
      {"AUX书", "AUX书"},
      {"COM10", "COM10"},
      {"COM¹²", "COM¹²"},
      {"LPT⁴", "LPT⁴"},
      {"CONIN", "CONIN"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_name(c.title), c.name) << c.title;
}

// A folder in Windows' temporary folder.
class LongPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::string folder;
    for (wchar_t* c = temp; *c; ++c) folder += static_cast<char>(*c);  // wine's is ASCII
    root_ = join(folder, "downbook-" + std::to_string(GetCurrentProcessId()));
    create_directory(root_);
  }
  void TearDown() override { remove_tree(root_); }

  std::string root_;
};

TEST_F(LongPaths, FoldersAndFilesPast260CharactersWork) {
  const std::string part(80, 'x');
  std::string deep = root_;
  for (int i = 0; i < 4; ++i) {
    deep = join(deep, part + std::to_string(i));
    create_directory(deep);
  }
  ASSERT_GT(deep.size(), 300u);
  {
    AppendFile file(join(deep, "00001.txt"));
    file.write("第一章\n\n正文\n");
    file.close();
  }
  EXPECT_EQ(read_bytes(join(deep, "00001.txt")), "第一章\r\n\r\n正文\r\n");
  EXPECT_EQ(list_names(deep), std::vector<std::string>{"00001.txt"});
  EXPECT_TRUE(is_directory(deep));
  remove_tree(join(root_, part + "0"));
  EXPECT_FALSE(exists(join(root_, part + "0")));
}

TEST_F(LongPaths, AFileIsReplacedWholeOrNotAtAll) {
  const std::string folder = join(root_, std::string(250, 'y'));
  const std::string book = join(folder, "书.txt");
  create_directory(folder);
  {
    AppendFile file(book);
    file.write("旧的内容\n");
    file.close();
  }
  {
    Replacement dropped(system_disk(), book);
    dropped.write("合并了一半");
  }
  EXPECT_EQ(read_bytes(book), "旧的内容\r\n");
  {
    Replacement next(system_disk(), book);
    next.write("新的\n");
    next.commit();
  }
  EXPECT_EQ(read_bytes(book), "旧的内容\r\n新的\r\n");
  EXPECT_EQ(list_names(folder), std::vector<std::string>{"书.txt"});
}

// A file held open without leave to delete it, as a virus scanner may hold a
// new file, and let go after `held_for`.
class HeldFile {
 public:
  HeldFile(const std::string& path, DWORD held_for)
      : handle_(CreateFileW(long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr)),
        release_([this, held_for] {
          Sleep(held_for);
          CloseHandle(handle_);
        }) {}
  ~HeldFile() { release_.join(); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
  std::thread release_;
};

TEST_F(LongPaths, RemovalWaitsForAFileHeldForAMomentAndNamesTheReasonInWindowsWords) {
  const std::string folder = join(root_, "书");
  create_directory(folder);
  for (const char* name : {"00001.txt", "00002.txt"}) {
    AppendFile file(join(folder, name));
    file.write("正文");
    file.close();
  }
  {
    HeldFile briefly(join(folder, "00001.txt"), 300);
    ASSERT_TRUE(briefly.held());
    remove_tree(folder);
    EXPECT_FALSE(exists(folder));
  }
  create_directory(folder);
  AppendFile(join(folder, "00001.txt")).close();
  HeldFile long_held(join(folder, "00001.txt"), 3000);
  try {
    remove_tree(folder);
    FAIL() << "removed a file that stayed held";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "无法删除 " + join(folder, "00001.txt") + " (" +
                                               wide::describe(ERROR_SHARING_VIOLATION) +
                                               "),可能有其他程序正在使用它,请关闭该程序");
  }
}

// A reader's program that holds the book file without leave to delete it
// refuses its replacement: the replacement waits a moment for it, then fails
// naming the book file and what to do, leaving it as it was.
TEST_F(LongPaths, AReplacementWaitsForABookFileHeldForAMomentThenSaysWhatToDo) {
  const std::string book = join(root_, "书.txt");
  {
    AppendFile file(book);
    file.write("旧\n");
    file.close();
  }
  {
    HeldFile briefly(book, 300);
    ASSERT_TRUE(briefly.held());
    Replacement next(system_disk(), book);
    next.write("新\n");
    next.commit();
  }
  EXPECT_EQ(read_bytes(book), "旧\r\n新\r\n");
  {
    HeldFile long_held(book, 3000);
    ASSERT_TRUE(long_held.held());
    try {
      Replacement refused(system_disk(), book);
      refused.write("又一本\n");
      refused.commit();
      FAIL() << "replaced a book file that stayed held";
    } catch (const Failure& failure) {
      const std::string said = failure.what();
      const std::string start = "无法写入文件 " + book + " (";
      const std::string end = "),可能有其他程序正在使用它,请关闭该程序后重新下载";
      ASSERT_TRUE(said.starts_with(start) && said.ends_with(end)) << said;
      const std::string reason = said.substr(start.size(), said.size() - start.size() - end.size());
      EXPECT_TRUE(reason == wide::describe(ERROR_ACCESS_DENIED) || reason == wide::describe(ERROR_SHARING_VIOLATION))
          << reason;
    }
  }
  EXPECT_EQ(read_bytes(book), "旧\r\n新\r\n");
  EXPECT_EQ(list_names(root_), std::vector<std::string>{"书.txt"});
}

// A book file that another program holds as the reader's programs do, without
// leave to delete it, is told before any replacement is built: let go within
// a second it passes, held for good it is named with what to do. A missing
// file is left to the replacement.
TEST_F(LongPaths, AHeldBookFileIsToldBeforehand) {
  const std::string book = join(root_, "书.txt");
  system_disk().check_not_held(book);
  AppendFile(book).close();
  system_disk().check_not_held(book);
  {
    HeldFile briefly(book, 300);
    ASSERT_TRUE(briefly.held());
    system_disk().check_not_held(book);
  }
  HeldFile long_held(book, 3000);
  ASSERT_TRUE(long_held.held());
  try {
    system_disk().check_not_held(book);
    FAIL() << "a held book file passed";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "无法写入文件 " + book + " (" + wide::describe(ERROR_SHARING_VIOLATION) +
                                               "),可能有其他程序正在使用它,请关闭该程序后重新下载");
  }
}

DWORD attributes_of(const std::string& path) { return GetFileAttributesW(long_path(path).c_str()); }

// The new version is hidden while it is built (wine shows every name that
// starts with a dot as hidden, so a plain name tells too) and never
// read-only, though the old file is; in the book file's place it shows as
// the book file did.
TEST_F(LongPaths, TheNewVersionIsHiddenWhileBuiltAndThenShowsAsTheBookFileDid) {
  const struct {
    const char* name;
    DWORD before;  // 0: no book file
  } cases[] = {{"新书.txt", 0}, {"书.txt", FILE_ATTRIBUTE_ARCHIVE}, {"藏书.txt", FILE_ATTRIBUTE_HIDDEN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string book = join(root_, c.name);
    if (c.before != 0) {
      AppendFile(book).close();
      ASSERT_TRUE(SetFileAttributesW(long_path(book).c_str(), c.before));
    }
    {
      Replacement next(system_disk(), book);
      const DWORD building = attributes_of(Replacement::building_name(book));
      EXPECT_NE(building & FILE_ATTRIBUTE_HIDDEN, 0u);
      next.commit();
    }
    EXPECT_EQ(attributes_of(book) & FILE_ATTRIBUTE_HIDDEN, c.before & FILE_ATTRIBUTE_HIDDEN);
  }
  const std::string read_only = join(root_, "只读.txt");
  AppendFile(read_only).close();
  ASSERT_TRUE(SetFileAttributesW(long_path(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(system_disk().is_read_only(read_only));
  EXPECT_FALSE(system_disk().is_read_only(join(root_, "书.txt")));
  const std::string version = join(root_, "version");
  system_disk().open_new_version(version, read_only, read_only)->close();
  EXPECT_EQ(attributes_of(version) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(long_path(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Windows tells names apart regardless of case: so do the hidden names.
TEST(HiddenName, TellsNamesApartAsWindowsDoes) {
  EXPECT_EQ(hidden_name("Abc书", ".lk"), hidden_name("aBC书", ".lk"));
  EXPECT_EQ(hidden_name("Ωμέγα", ".lk"), hidden_name("ΩΜΈΓΑ", ".lk"));
  EXPECT_NE(hidden_name("Abc书", ".lk"), hidden_name("Abd书", ".lk"));
}

TEST_F(LongPaths, FailuresNameThePath) {
  try {
    create_directory(join(join(root_, "missing"), "child"));
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("missing\\child"), std::string::npos) << failure.what();
  }
}

}  // namespace
}  // namespace files
