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
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      {"AUX书", "AUX书"},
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
      : handle_(CreateFileW(wide::from_utf8("\\\\?\\" + path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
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
    EXPECT_EQ(std::string(failure.what()),
              "无法删除 " + join(folder, "00001.txt") + " (" + wide::describe(ERROR_SHARING_VIOLATION) + ")");
  }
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
