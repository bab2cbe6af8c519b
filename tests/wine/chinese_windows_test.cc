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
// page and messages follow it). Under a Hindi locale for characters, which
// has no code page of its own, wine's ANSI code page is UTF-8, as on a
// Windows set to UTF-8, while its messages stay Chinese.
TEST(ChineseWindows, ErrorTextsComeThroughInChinese) {
  if (!fs::exists(DOWNBOOK_RUNTIME_TESTS)) GTEST_SKIP() << "no " DOWNBOOK_RUNTIME_TESTS;
  fake::TempFolder locales;
  for (const char* locale : {"zh_CN", "hi_IN"}) {
    const fake::Transcript made = fake::run_command(
        {{"localedef", "-i", locale, "-f", "UTF-8", locales.path() + "/" + locale + ".UTF-8"}, {"PATH=/usr/bin:/bin"}},
        "", std::chrono::seconds(60));
    if (made.exit_status != 0) GTEST_SKIP() << "no " << locale << " locale can be made: " << made.errors;
  }
  const struct {
    const char* characters;  // LC_CTYPE, which sets wine's ANSI code page
    const char* tests;
    const char* passed;
  } cases[] = {
      {"zh_CN.UTF-8", "Describe.SpeaksTheReadersLanguage:LibraryText.ReadsChineseWindowsTexts", "[  PASSED  ] 2 tests."},
      {"hi_IN.UTF-8", "LibraryText.ReadsChineseWindowsTextsUnderTheUtf8CodePage", "[  PASSED  ] 1 test."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.characters);
    wine::Machine machine(false);
    fake::Command command = machine.command(
        {DOWNBOOK_RUNTIME_TESTS, std::string("--gtest_filter=") + c.tests}, "");
    std::replace_if(command.env.begin(), command.env.end(),
                    [](const std::string& entry) { return entry.starts_with("LANG="); }, "LANG=zh_CN.UTF-8");
    command.env.push_back(std::string("LC_CTYPE=") + c.characters);
    command.env.push_back("LOCPATH=" + locales.path());
    const fake::Transcript transcript = fake::run_command(command, "", std::chrono::seconds(120));
    EXPECT_EQ(transcript.exit_status, 0) << transcript.output;
    EXPECT_NE(transcript.output.find(c.passed), std::string::npos) << transcript.output;
  }
}

}  // namespace
}  // namespace downbook_test
