#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Inputs that are not well-formed, each with what lenient decoding makes of it.
struct Malformed {
  std::string_view bytes;
  std::u32string_view decoded;
  const char* why;
};
constexpr Malformed kMalformed[] = {
    {"\x80"sv, U"\uFFFD", "stray continuation byte"},
    {"a\xBF" "b"sv, U"a\uFFFDb", "continuation byte between letters"},
    {"\xE4\xB8" "A"sv, U"\uFFFD\uFFFDA", "truncated three-byte sequence: one U+FFFD per byte"},
    {"\xE4\xB8"sv, U"\uFFFD\uFFFD", "truncated at the end"},
    {"\xC0\xAF"sv, U"\uFFFD\uFFFD", "overlong '/'"},
    {"\xC1\xBF"sv, U"\uFFFD\uFFFD", "overlong two-byte"},
    {"\xE0\x80\xAF"sv, U"\uFFFD\uFFFD\uFFFD", "overlong three-byte"},
    {"\xF0\x80\x80\xAF"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD", "overlong four-byte"},
    {"\xED\xA0\x80"sv, U"\uFFFD\uFFFD\uFFFD", "surrogate U+D800"},
    {"\xED\xBF\xBF"sv, U"\uFFFD\uFFFD\uFFFD", "surrogate U+DFFF"},
    {"\xF4\x90\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD", "U+110000"},
    {"\xF5\x80\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD", "lead byte past F4"},
    {"\xFF" "\xE4\xB8\xAD"sv, U"\uFFFD\u4E2D", "invalid byte then a valid character"},
};

// Well-formed inputs with their code points.
struct WellFormed {
  std::string_view bytes;
  std::u32string_view decoded;
};
constexpr WellFormed kWellFormed[] = {
    {""sv, U""},
    {"abc"sv, U"abc"},
    {"\0"sv, U"\0"sv},
    {"\x7F"sv, U"\x7F"},
    {"\xC2\x80"sv, U"\x80"},
    {"\xDF\xBF"sv, U"\u07FF"},
    {"\xE0\xA0\x80"sv, U"\u0800"},
    {"\xED\x9F\xBF"sv, U"\uD7FF"},
    {"\xEE\x80\x80"sv, U"\uE000"},
    {"\xEF\xBF\xBD"sv, U"\uFFFD"},
    {"\xF0\x90\x80\x80"sv, U"\U00010000"},
    {"\xF4\x8F\xBF\xBF"sv, U"\U0010FFFF"},
    {"\xE6\x96\x97\xE7\xA0\xB4\xE8\x8B\x8D\xE7\xA9\xB9"sv, U"斗破苍穹"},
};

TEST(Utf8Test, DecodesAndEncodesWellFormedText) {
  for (const WellFormed& c : kWellFormed) {
    EXPECT_EQ(utf8::decode(c.bytes), c.decoded) << c.bytes;
    EXPECT_EQ(utf8::encode(c.decoded), c.bytes) << c.bytes;
    EXPECT_TRUE(utf8::is_valid(c.bytes)) << c.bytes;
    EXPECT_EQ(utf8::length(c.bytes), c.decoded.size()) << c.bytes;
  }
}

TEST(Utf8Test, DecodesMalformedBytesOneReplacementEach) {
  for (const Malformed& c : kMalformed) {
    EXPECT_EQ(utf8::decode(c.bytes), c.decoded) << c.why;
    EXPECT_FALSE(utf8::is_valid(c.bytes)) << c.why;
    EXPECT_EQ(utf8::length(c.bytes), c.decoded.size()) << c.why;
  }
}

TEST(Utf8Test, EncodesCodePointsWithoutUtf8FormAsReplacement) {
  EXPECT_EQ(utf8::encode(U"a\xD800z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(utf8::encode(std::u32string{U'a', char32_t{0x110000}}), "a\xEF\xBF\xBD");

  std::string out = "x";
  utf8::append(out, U'中');
  utf8::append(out, 0xDFFF);
  EXPECT_EQ(out, "x\xE4\xB8\xAD\xEF\xBF\xBD");
}

TEST(Utf8Test, DropCountsCharacters) {
  struct Case {
    std::string_view text;
    std::size_t count;
    std::string_view rest;
  };
  const Case cases[] = {
      {"abc"sv, 0, "abc"sv},
      {"abc"sv, 2, "c"sv},
      {"abc"sv, 3, ""sv},
      {"abc"sv, 10, ""sv},
      {""sv, 1, ""sv},
      {"斗破苍穹"sv, 1, "破苍穹"sv},
      {"a\U0001F600b"sv, 2, "b"sv},
      {"\xE4\xB8" "A"sv, 1, "\xB8" "A"sv},  // each stray byte is a character, as decode counts it
      {"\xE4\xB8" "A"sv, 2, "A"sv},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::drop(c.text, c.count), c.rest) << c.text << " drop " << c.count;
  }
}

}  // namespace
