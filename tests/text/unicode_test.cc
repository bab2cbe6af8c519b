/*
 * Checks three character lookups: whether a character is printable, which decimal digit it stands
 * for, and how many console columns a text takes. The first two are held to Unicode 12.1, so
 * moving to newer character data means changing the expectations here. Each table picks characters
 * at the edges of ranges, and one test scans every code point to catch digits the table does not
 * name.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// U+9FEF and U+9FF0 are neighbours on either side of the 12.1 boundary: the first is printable,
// the second still unassigned.
TEST(UnicodeTest, PrintableFollowsUnicode12_1) {
  struct Case {
    char32_t c;
    bool printable;
    const char* why;
  };
  const Case cases[] = {
      {U'A', true, "ASCII letter"},
      {0x0020, true, "the ASCII space is the one printable space separator"},
      {0x007E, true, "last printable ASCII"},
      {0x2B50, true, "white medium star (So)"},
      {0x25E3, true, "triangle (So)"},
      {0x4E00, true, "first CJK unified ideograph"},
      {0x9FEF, true, "last CJK ideograph of 12.1"},
      {0x32FF, true, "square era name Reiwa, the one character new in 12.1"},
      {0x20000, true, "CJK extension B, inside a First/Last range"},
      {0xAC00, true, "Hangul syllable, inside a First/Last range"},
      {0x0000, false, "control"},
      {0x007F, false, "delete is a control"},
      {0x0085, false, "C1 control"},
      {0x00A0, false, "no-break space (Zs)"},
      {0x3000, false, "ideographic space (Zs)"},
      {0x200B, false, "zero width space (Cf)"},
      {0xFEFF, false, "byte order mark (Cf)"},
      {0x00AD, false, "soft hyphen (Cf)"},
      {0xE000, false, "private use (Co)"},
      {0x10FFFD, false, "plane 16 private use (Co)"},
      {0xD800, false, "surrogate (Cs)"},
      {0x2028, false, "line separator (Zl)"},
      {0x2029, false, "paragraph separator (Zp)"},
      {0x0378, false, "unassigned (Cn)"},
      {0xFFFF, false, "noncharacter (Cn)"},
      {0x9FF0, false, "CJK ideograph added in 13.0"},
      {0x1FAD0, false, "blueberries, added in 13.0"},
      {0x110000, false, "past the last code point"},
  };
  for (const Case& c : cases) {
    // Unary plus turns the char32_t into a plain integer that prints in hex; C++20 deletes the
    // stream operator for char32_t itself.
    EXPECT_EQ(unicode::is_printable(c.c), c.printable) << std::hex << "U+" << +c.c << " " << c.why;
  }
}

TEST(UnicodeTest, DecimalValueOfNdCharacters) {
  struct Case {
    char32_t c;
    std::optional<int> value;
  };
  // The mathematical digits from U+1D7CE to U+1D7FF are five runs of 0 to 9, so U+1D7D8, ten
  // further on, is 0 again and U+1D7FF, 49 further on, is 9.
  const Case cases[] = {
      {U'0', 0},        {U'9', 9},       {0x0660, 0},          {0x0669, 9},
      {0xFF10, 0},      {0xFF15, 5},     {0xFF19, 9},          {0x1D7CE, 0},
      {0x1D7D8, 0},     {0x1D7FF, 9},    {U'/', std::nullopt}, {U':', std::nullopt},
      {U'A', std::nullopt}, {0x00B2, std::nullopt} /* superscript two is No */,
      {0x2460, std::nullopt} /* circled one is No */, {0x4E00, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicode::decimal_value(c.c), c.value) << std::hex << "U+" << +c.c;
  }
}

TEST(UnicodeTest, Unicode12_1Has630DecimalDigits) {
  int count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // This asks whether there is a value, not whether it is nonzero, so zeros count too: 63 sets
    // of ten digits make 630.
    if (unicode::decimal_value(c)) ++count;
  }
  EXPECT_EQ(count, 630);
}

TEST(UnicodeTest, ColumnsOnAConsole) {
  struct Case {
    const char* text;
    size_t columns;
    const char* why;
  };
  // Width goes by character, not by byte: the middle dot and A with macron are two bytes each, yet
  // take 2 columns and 1.
  const Case cases[] = {
      {"", 0, "nothing"},
      {"1091/3000 (36%)", 15, "ASCII is narrow"},
      {"已下载", 6, "CJK ideographs are wide"},
      {"\xEF\xBC\x88", 2, "fullwidth parenthesis"},
      {"\xC2\xB7", 2, "middle dot is ambiguous: wide on an East Asian console"},
      {"\xF0\xA0\x80\x80", 2, "CJK extension B"},
      {"\xEA\xB0\x80", 2, "Hangul syllable"},
      {"\xC4\x80", 1, "A with macron is neutral"},
      {"\xEF\xBD\xA1", 1, "halfwidth ideographic full stop"},
  };
  for (const Case& c : cases) EXPECT_EQ(unicode::columns(std::string_view(c.text)), c.columns) << c.why;
}

}  // namespace
