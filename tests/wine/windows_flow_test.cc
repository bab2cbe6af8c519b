#include <gtest/gtest.h>

#include <filesystem>

#include "console/download_pass.h"
#include "wine/wine_machine.h"

namespace downbook_test {
namespace {

std::string proxy_host_port(const std::string& address) { return address.substr(std::string("http://").size()); }

class WindowsFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) {
      GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE ": cmake --preset windows && cmake --build --preset windows";
    }
  }

  fake::NovelSite site_;
};

TEST_F(WindowsFlow, ABookLandsOnDriveDWithWindowsLineEnds) {
  fake::FakeBook book = sample_book(12345, "斗破苍穹", 25);
  site_.add_book(book);
  wine::Machine machine(true);
  const fake::Transcript transcript = machine.run("斗破苍穹\n0\n", site_.proxy());
  TranscriptReader reader(transcript.output);
  expect_download_pass(reader, "D:\\DownBook", book, "斗破苍穹", false);
  reader.expect(expected::pass_start_in("D:\\DownBook"));
  reader.expect_end();
  EXPECT_EQ(transcript.exit_status, 0);
  EXPECT_EQ(transcript.errors, "");

  EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/斗破苍穹.txt"), windows_book(book));
  EXPECT_FALSE(fs::exists(machine.d_drive() + "/DownBook/斗破苍穹"));
}

TEST_F(WindowsFlow, WithoutDriveDBooksGoToTheProfileFolder) {
  fake::FakeBook book = sample_book(3, "雪中", 2);
  site_.add_book(book);
  wine::Machine machine(false);
  const std::string root = machine.profile_path() + "\\DownBook";
  TranscriptReader reader(machine.run("雪中\n0\n", site_.proxy()).output);
  expect_download_pass(reader, root, book, "雪中", false);
  reader.expect(expected::pass_start_in(root));
  EXPECT_EQ(files::read_bytes(machine.profile() + "/DownBook/雪中.txt"), windows_book(book));
}

TEST_F(WindowsFlow, TitlesWindowsRefusesAndPathsPast260CharactersDownload) {
  const std::string long_title(250, 'L');  // D:\DownBook\LLL...\00001.txt is 272 characters
  const struct {
    fake::FakeBook book;
    std::string folder;
  } cases[] = {
      {sample_book(1, "为什么?", 2), "为什么_"},
      {sample_book(2, "CON", 2), "CON_"},
      {sample_book(4, long_title, 2), long_title},
  };
  std::string input;
  for (const auto& c : cases) {
    site_.add_book(c.book);
    input += c.book.title + "\n0\n";
  }
  wine::Machine machine(true);
  TranscriptReader reader(machine.run(input, site_.proxy()).output);
  bool root_exists = false;
  for (const auto& c : cases) {
    expect_download_pass(reader, "D:\\DownBook", c.book, c.folder, std::exchange(root_exists, true));
    EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/" + c.folder + ".txt"), windows_book(c.book))
        << c.folder;
  }
}

TEST_F(WindowsFlow, WithoutProxyVariablesTheSystemProxySettingIsUsed) {
  fake::FakeBook book = sample_book(5, "代理", 3);
  site_.add_book(book);
  wine::Machine machine(true);
  machine.set_system_proxy(proxy_host_port(site_.proxy()), "<local>;*.elsewhere.example");
  TranscriptReader reader(machine.run("代理\n0\n", "").output);
  expect_download_pass(reader, "D:\\DownBook", book, "代理", false);
  EXPECT_EQ(site_.requests().size(), 2u + book.chapters.size());
}

}  // namespace
}  // namespace downbook_test
