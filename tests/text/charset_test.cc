#include "text/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text/utf8.h"

namespace {

using namespace std::string_view_literals;

// Byte values checked against glibc's iconv, which the tables were made from.
struct Case {
  std::string_view gb18030;
  std::string_view utf8;
  bool both_ways;  // false where the bytes are broken or another code encodes the character
  const char* why;
};
constexpr Case kCases[] = {
    {""sv, ""sv, true, "empty"},
    {"Chapter 1\r\n\0"sv, "Chapter 1\r\n\0"sv, true, "ASCII, NUL included, is the same in both"},
    {"\xB6\xB7\xC6\xC6\xB2\xD4\xF1\xB7"sv, "斗破苍穹"sv, true, "two-byte characters"},
    {"<p>\xB5\xDA\xD2\xBB\xD5\xC2 ok</p>"sv, "<p>第一章 ok</p>"sv, true, "Chinese among ASCII"},
    {"\xA1\xA1"sv, "\u3000"sv, true, "ideographic space"},
    {"\xA2\xE3"sv, "€"sv, true, "euro sign"},
    {"\xFE\x50"sv, "\u2E81"sv, true, "last row of two-byte codes"},
    {"\xFE\x51"sv, "\U00020087"sv, true, "two-byte code of a character beyond the BMP"},
    {"\x95\x32\x90\x31"sv, "\U00020087"sv, false, "its four-byte code decodes too"},
    {"\x81\x30\x81\x30"sv, "\u0080"sv, true, "first four-byte code"},
    {"\x81\x30\x84\x32"sv, "\u00A0"sv, true, "no-break space takes four bytes"},
    {"\x81\x39\xEE\x39"sv, "\u3400"sv, true, "first CJK extension A ideograph"},
    {"\x84\x31\xA4\x37"sv, "\uFFFD"sv, true, "replacement character"},
    {"\x84\x31\xA4\x39"sv, "\uFFFF"sv, true, "last four-byte code of the BMP"},
    {"\x90\x30\x81\x30"sv, "\U00010000"sv, true, "first code beyond the BMP"},
    {"\x95\x32\x82\x36"sv, "\U00020000"sv, true, "first CJK extension B ideograph"},
    {"\x94\x39\xFC\x36"sv, "\U0001F600"sv, true, "emoji outside the BMP"},
    {"\xE3\x32\x9A\x35"sv, "\U0010FFFF"sv, true, "last code point"},
    // Each byte that starts no valid sequence is one U+FFFD; the next byte may start one.
    {"\x80" "A"sv, "\uFFFD" "A"sv, false, "invalid lead byte 0x80 keeps the next byte"},
    {"\xFF" "AB"sv, "\uFFFD" "AB"sv, false, "invalid lead byte 0xFF"},
    {"\xB6 B"sv, "\uFFFD B"sv, false, "lead byte with an ASCII trail keeps the space"},
    {"\xB6\x7F"sv, "\uFFFD\x7F"sv, false, "0x7F is no trail byte"},
    {"\xB6\xFF"sv, "\uFFFD\uFFFD"sv, false, "0xFF is no trail byte either"},
    {"A\xB6"sv, "A\uFFFD"sv, false, "lone lead byte at the end"},
    {"\x81\x30\x84"sv, "\uFFFD" "0\uFFFD"sv, false, "four-byte code cut short at the end"},
    {"\x81\x30" "AB"sv, "\uFFFD" "0AB"sv, false, "broken four-byte code: its ASCII byte survives"},
    {"\x82\x35\x90\x37"sv, "\uFFFD" "5\uFFFD" "7"sv, false, "unused four-byte code in the BMP region"},
    {"\x84\x31\xA5\x30"sv, "\uFFFD" "1\uFFFD" "0"sv, false, "four-byte code just past the BMP region"},
    {"\xE3\x32\x9A\x36"sv, "\uFFFD" "2\uFFFD" "6"sv, false, "four-byte code just past U+10FFFF"},
    {"\xFE\x39\xFE\x39"sv, "\uFFFD" "9\uFFFD" "9"sv, false, "last four-byte form"},
    {"\xB6\xB7\x80\xC6\xC6"sv, "斗\uFFFD破"sv, false, "decoding goes on after the bad byte"},
};

TEST(CharsetTest, ConvertsCodesAndReplacesBrokenSequences) {
  for (const Case& c : kCases) {
    EXPECT_EQ(charset::gb18030_to_utf8(c.gb18030), c.utf8) << c.why;
    if (c.both_ways) {
      EXPECT_EQ(charset::utf8_to_gb18030(c.utf8), c.gb18030) << c.why;
    }
  }
}

// Every case split at every place, and all of them one after another split
// into pieces of each small size: the decoder gives what the whole bytes give.
TEST(CharsetTest, BytesInPiecesDecodeAsTheWholeBytes) {
  const auto in_pieces = [](std::string_view bytes, const std::vector<size_t>& cuts) {
    charset::Gb18030Decoder decoder;
    std::string text;
    size_t from = 0;
    for (size_t cut : cuts) {
      decoder.decode(bytes.substr(from, cut - from), text);
      from = cut;
    }
    decoder.decode(bytes.substr(from), text);
    decoder.finish(text);
    return text;
  };
  std::string all;
  for (const Case& c : kCases) {
    all += c.gb18030;
    for (size_t a = 0; a <= c.gb18030.size(); ++a) {
      for (size_t b = a; b <= c.gb18030.size(); ++b) EXPECT_EQ(in_pieces(c.gb18030, {a, b}), c.utf8) << c.why << " cut at " << a << ", " << b;
    }
  }
  const std::string whole = charset::gb18030_to_utf8(all);
  for (size_t size = 1; size <= 9; ++size) {
    std::vector<size_t> cuts;
    for (size_t at = size; at < all.size(); at += size) cuts.push_back(at);
    EXPECT_EQ(in_pieces(all, cuts), whole) << "pieces of " << size;
  }
}

TEST(CharsetTest, ManyReplacementsOutgrowTheOutputReservedUpFront) {
  std::string bytes(30000, '\x80');
  std::string expected;
  for (int i = 0; i < 30000; ++i) expected += "\uFFFD";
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
  EXPECT_TRUE(text.starts_with("<html><body><h1>"));
  // UTF-8 for U+4E2D is E4 B8 AD: E4 B8 pairs into U+6D93, and the lone AD at the end is bad.
  EXPECT_EQ(charset::gb18030_to_utf8("\xE4\xB8\xAD"), "涓\uFFFD");
}

TEST(CharsetTest, EncodingReplacesWhatHasNoGb18030Form) {
  const std::string replacement = "\x84\x31\xA4\x37";
  // Malformed UTF-8: each bad byte becomes U+FFFD.
  std::string two_bad_bytes = "a";
  two_bad_bytes += replacement;
  two_bad_bytes += replacement;
  two_bad_bytes += "b";
  EXPECT_EQ(charset::utf8_to_gb18030("a\xE4\xB8" "b"), two_bad_bytes);
  // glibc gives a few private-use characters no GB18030 form; each is one U+FFFD.
  EXPECT_EQ(charset::utf8_to_gb18030("\uE78D斗"), replacement + "\xB6\xB7");
}

TEST(CharsetTest, ThreadsConvertIndependently) {
  std::string bytes;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    bytes += "\xB6\xB7\xC6\xC6\x80\xB2\xD4\xF1\xB7\n";
    expected += "斗破\uFFFD苍穹\n";
  }
  // The first encodings race to build the encoder's lookup.
  bool ok[4] = {};
  std::thread threads[4];
  for (int t = 0; t < 4; ++t) {
    threads[t] = std::thread([&, t] {
      bool all = charset::utf8_to_gb18030("斗破苍穹") == "\xB6\xB7\xC6\xC6\xB2\xD4\xF1\xB7";
      for (int i = 0; i < 50; ++i) all = all && charset::gb18030_to_utf8(bytes) == expected;
      ok[t] = all;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (bool result : ok) EXPECT_TRUE(result);
}

}  // namespace
