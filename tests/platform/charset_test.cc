/*
 * Checks the conversion between GB18030 and UTF-8 against fixed byte strings. Pairs that map one
 * to one run in both directions; malformed input runs one way, since U+FFFD does not turn back
 * into the bytes it replaced. Longer inputs cover output growth, a page read in the wrong
 * encoding, and four threads converting at once.
 */
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "platform/utf8.h"

namespace {

using namespace std::string_view_literals;

// Byte values checked with the iconv tool against glibc's GB18030 table.
struct Pair {
  std::string_view gb18030;
  std::string_view utf8;
  const char* why;
};
// The sv suffix takes the length from the literal, so the NUL in the second row counts; a view
// built from a plain char pointer would end before it.
constexpr Pair kPairs[] = {
    {""sv, ""sv, "empty"},
    {"Chapter 1\r\n\0"sv, "Chapter 1\r\n\0"sv, "ASCII, NUL included, is the same in both"},
    {"\xB6\xB7\xC6\xC6\xB2\xD4\xF1\xB7"sv, "斗破苍穹"sv, "two-byte characters"},
    {"<p>\xB5\xDA\xD2\xBB\xD5\xC2 ok</p>"sv, "<p>第一章 ok</p>"sv, "Chinese among ASCII"},
    {"\x81\x30\x84\x32"sv, "\u00A0"sv, "no-break space takes four bytes"},
    {"\xA1\xA1"sv, "\u3000"sv, "ideographic space"},
    {"\xA2\xE3"sv, "€"sv, "euro sign"},
    {"\x84\x31\xA4\x37"sv, "\uFFFD"sv, "replacement character"},
    {"\x95\x32\x82\x36"sv, "\U00020000"sv, "first CJK extension B ideograph"},
    {"\x94\x39\xFC\x36"sv, "\U0001F600"sv, "emoji outside the BMP"},
    {"\xE3\x32\x9A\x35"sv, "\U0010FFFF"sv, "last code point"},
};

TEST(CharsetTest, ConvertsBothWays) {
  for (const Pair& p : kPairs) {
    EXPECT_EQ(charset::gb18030_to_utf8(p.gb18030), p.utf8) << p.why;
    EXPECT_EQ(charset::utf8_to_gb18030(p.utf8), p.gb18030) << p.why;
  }
}

TEST(CharsetTest, EachUndecodableByteBecomesOneReplacement) {
  struct Case {
    std::string_view bytes;
    std::string_view utf8;
    const char* why;
  };
  // Literals are split where a hex digit follows a \x escape, which would otherwise swallow it. In
  // the truncated four-byte row 0x81 becomes U+FFFD, 0x30 is read again as the digit 0, and 0x84,
  // with nothing after it, becomes the second U+FFFD.
  const Case cases[] = {
      {"\x80" "A"sv, "\uFFFD" "A"sv, "invalid lead byte keeps the next byte"},
      {"\xFF" "AB"sv, "\uFFFD" "AB"sv, "invalid lead byte 0xFF"},
      {"\xB6 B"sv, "\uFFFD B"sv, "lead byte with an invalid trail keeps the space"},
      {"A\xB6"sv, "A\uFFFD"sv, "truncated two-byte sequence at the end"},
      {"\x81\x30\x84"sv, "\uFFFD" "0\uFFFD"sv, "truncated four-byte sequence at the end"},
      {"\x81\x30" "AB"sv, "\uFFFD" "0AB"sv, "broken four-byte sequence: its ASCII byte survives"},
      {"\xB6\xB7\x80\xC6\xC6"sv, "斗\uFFFD破"sv, "decoding goes on after the bad byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(charset::gb18030_to_utf8(c.bytes), c.utf8) << c.why;
  }

  // Three-byte replacements use up the output reserved up front, so it has to grow.
  std::string bytes(30000, '\x80');
  std::string expected;
  for (int i = 0; i < 30000; ++i) expected += "\uFFFD";
  // Valid pairs after the bad bytes show that decoding stays in step once the output has grown:
  // 50,000 bytes in, 120,000 out.
  for (int i = 0; i < 10000; ++i) {
    bytes += "\xB6\xB7";
    expected += "斗";
  }
  EXPECT_EQ(charset::gb18030_to_utf8(bytes), expected);
}

TEST(CharsetTest, Utf8PageReadAsGb18030IsGarbledButDecoded) {
  std::string page = "<html><body><h1>斗破苍穹</h1>";
  for (int i = 0; i < 2000; ++i) page += "<p>第一章 陨落的天才，萧炎。</p>\n";
  const std::string text = charset::gb18030_to_utf8(page);
  EXPECT_TRUE(utf8::is_valid(text));
  EXPECT_NE(text, page);
  // All ASCII up to the first Chinese character, so this prefix reads the same in both encodings.
  EXPECT_TRUE(text.starts_with("<html><body><h1>"));
  // UTF-8 for U+4E2D is E4 B8 AD: E4 B8 pairs into U+6D93, and the lone AD at the end is bad.
  EXPECT_EQ(charset::gb18030_to_utf8("\xE4\xB8\xAD"), "涓\uFFFD");
}

TEST(CharsetTest, EncodingReplacesWhatHasNoGb18030Form) {
  const std::string_view replacement = "\x84\x31\xA4\x37"sv;
  // Malformed UTF-8: each bad byte becomes U+FFFD.
  EXPECT_EQ(charset::utf8_to_gb18030("a\xE4\xB8" "b"), "a" + std::string(replacement) +
                                                          std::string(replacement) + "b");
  // glibc gives a few private-use characters no GB18030 form; each is one U+FFFD.
  EXPECT_EQ(charset::utf8_to_gb18030("\uE78D斗"), std::string(replacement) + "\xB6\xB7");
}

TEST(CharsetTest, ThreadsConvertIndependently) {
  std::string bytes;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    bytes += "\xB6\xB7\xC6\xC6\x80\xB2\xD4\xF1\xB7\n";
    expected += "斗破\uFFFD苍穹\n";
  }
  // Each thread writes only its own element, and the joins come before the reads, so the array
  // needs no lock.
  bool ok[4] = {};
  std::thread threads[4];
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads[t] = std::thread([&, t] {
      bool all = true;
      for (int i = 0; i < 50; ++i) all = all && charset::gb18030_to_utf8(bytes) == expected;
      ok[t] = all;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (bool result : ok) EXPECT_TRUE(result);
}

}  // namespace
