/*
 * Checks that Windows error codes become one-line UTF-8 text, tested mostly by its form because
 * the wording depends on the system, and that bytes are read by the code page named in the call.
 */
#include "runtime/wide.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "text/utf8.h"

namespace wide {
namespace {

TEST(Describe, GivesTheSystemsOwnWordsAsUtf8) {
  const DWORD errors[] = {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DIR_NOT_EMPTY, ERROR_FILE_NOT_FOUND,
                          ERROR_DISK_FULL, 0x2EFE /* WinINet's: no system text */};
  for (const DWORD error : errors) {
    const std::string text = describe(error);
    EXPECT_FALSE(text.empty()) << error;
    EXPECT_TRUE(utf8::is_valid(text)) << error;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;  // one line, no line end
  }
  // 0x2EFE is 12030 in decimal: a code without a system text still gives a line that names it.
  EXPECT_EQ(describe(0x2EFE), "Windows error 12030");
  EXPECT_NE(describe(ERROR_SHARING_VIOLATION), describe(ERROR_ACCESS_DENIED));
}

TEST(Describe, SpeaksTheReadersLanguage) {
  if (GetACP() != 936) {
    GTEST_SKIP() << "needs a Chinese Windows (ANSI code page 936): tests/wine runs it under a Chinese locale";
  }
  const std::string text = describe(ERROR_ACCESS_DENIED);
  const std::u32string characters = utf8::decode(text);
  EXPECT_TRUE(utf8::is_valid(text)) << text;
  // One ideograph from U+4E00 to U+9FFF is enough. The range holds code points, hence the decoding
  // first.
  EXPECT_TRUE(std::any_of(characters.begin(), characters.end(), [](char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }))
      << text;
}

TEST(FromCodePage, ReadsTheNamedCodePage) {
  EXPECT_EQ(to_utf8(from_code_page(936, "\xC7\xE0\xCA\xAF\xD5\xF2")), "青石镇");
  EXPECT_EQ(to_utf8(from_code_page(1252, "\x80 \xE9")), "€ é");
  // 0xFF occurs nowhere in valid UTF-8, so it comes back as U+FFFD.
  EXPECT_EQ(to_utf8(from_code_page(CP_UTF8, "\xFF")), "\uFFFD");
}

}  // namespace
}  // namespace wide
