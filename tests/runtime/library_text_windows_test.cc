#include "runtime/library_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "runtime/startup.h"

namespace library_text {
namespace {

// libcurl writes Windows' error texts with wcstombs: after start-up that
// gives the ANSI code page (1252 under wine's C locale), which is read back.
// In the C runtime's own "C" locale "€" would not convert at all.
TEST(LibraryText, ReadsWhatTheCRuntimeWroteAfterStartUp) {
  startup::init();
  char written[64];
  const size_t length = std::wcstombs(written, L"Échec de l’opération: 5 €", sizeof written);
  ASSERT_NE(length, static_cast<size_t>(-1));
  EXPECT_EQ(to_utf8({written, length}), "Échec de l’opération: 5 €");
}

// A Windows text in Chinese, as libcurl writes it after start-up, read back.
void expect_chinese_text_read_back() {
  startup::init();
  char written[64];
  const size_t length = std::wcstombs(written, L"证书链由不受信任的颁发机构颁发。", sizeof written);
  ASSERT_NE(length, static_cast<size_t>(-1));
  EXPECT_EQ(to_utf8({written, length}), "证书链由不受信任的颁发机构颁发。");
}

// These need a Chinese Windows, which tests/wine makes of wine under a
// Chinese locale. With the ANSI code page 936:
TEST(LibraryText, ReadsChineseWindowsTexts) {
  if (GetACP() != 936) {
    GTEST_SKIP() << "needs a Chinese Windows (ANSI code page 936): tests/wine runs it under a Chinese locale";
  }
  expect_chinese_text_read_back();
}

// And set to UTF-8 (Windows' "Beta: Use Unicode UTF-8"), which the C runtime
// cannot take: it takes 936, the display language's code page, instead.
TEST(LibraryText, ReadsChineseWindowsTextsUnderTheUtf8CodePage) {
  if (GetACP() != CP_UTF8 || PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_CHINESE) {
    GTEST_SKIP() << "needs a Windows set to UTF-8 (ANSI code page 65001) that speaks Chinese: tests/wine runs it "
                    "under a UTF-8 Hindi locale with Chinese messages";
  }
  expect_chinese_text_read_back();
}

}  // namespace
}  // namespace library_text
