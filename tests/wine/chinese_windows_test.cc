#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fake_site/program.h"
#include "wine/wine_machine.h"

namespace downbook_test {
namespace {

namespace fs = std::filesystem;

// Windows' texts in the reader's language: the platform tests that need a
// Chinese Windows, run under a Chinese locale made for them (wine's code
// page and messages follow it).
TEST(ChineseWindows, ErrorTextsComeThroughInChinese) {
  if (!fs::exists(DOWNBOOK_RUNTIME_TESTS)) GTEST_SKIP() << "no " DOWNBOOK_RUNTIME_TESTS;
  wine::Machine machine(false);
  fake::TempFolder locales;
  const fake::Transcript made = fake::run_command(
      {{"localedef", "-i", "zh_CN", "-f", "UTF-8", locales.path() + "/zh_CN.UTF-8"}, {"PATH=/usr/bin:/bin"}}, "",
      std::chrono::seconds(60));
  if (made.exit_status != 0) GTEST_SKIP() << "no Chinese locale can be made: " << made.errors;
  fake::Command command = machine.command(
      {DOWNBOOK_RUNTIME_TESTS, "--gtest_filter=Describe.SpeaksTheReadersLanguage:LibraryText.ReadsChineseWindowsTexts"},
      "");
  std::replace_if(command.env.begin(), command.env.end(),
                  [](const std::string& entry) { return entry.starts_with("LANG="); }, "LANG=zh_CN.UTF-8");
  command.env.push_back("LOCPATH=" + locales.path());
  const fake::Transcript transcript = fake::run_command(command, "", std::chrono::seconds(120));
  EXPECT_EQ(transcript.exit_status, 0) << transcript.output;
  EXPECT_NE(transcript.output.find("[  PASSED  ] 2 tests."), std::string::npos) << transcript.output;
}

}  // namespace
}  // namespace downbook_test
