#include "text/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;
using utf16::ByteOrder;

TEST(Utf16, TheByteOrderMarkTellsTheOrder) {
  EXPECT_EQ(utf16::byte_order_mark("\xFF\xFE" "a\0"sv), ByteOrder::little_endian);
  EXPECT_EQ(utf16::byte_order_mark("\xFE\xFF\0a"sv), ByteOrder::big_endian);
  for (std::string_view none : {""sv, "\xFF"sv, "\xEF\xBB\xBF"sv, "ab"sv, "\xFE\xFE"sv}) {
    EXPECT_EQ(utf16::byte_order_mark(none), std::nullopt);
  }
}

// The same text in either order, whole or cut into pieces at every byte:
// a unit or a surrogate pair split between two reads comes out whole.
TEST(Utf16, DecodesEitherOrderInPiecesOfAnySize) {
  struct Case {
    ByteOrder order;
    std::string_view bytes;
  } cases[] = {
      {ByteOrder::little_endian, "\x52\x97\xF3\x77\x47\x95\x0D\x00\x0A\x00\x30\x00\x3D\xD8\x00\xDE\x0A\x00"sv},
      {ByteOrder::big_endian, "\x97\x52\x77\xF3\x95\x47\x00\x0D\x00\x0A\x00\x30\xD8\x3D\xDE\x00\x00\x0A"sv},
  };
  const std::string text = "青石镇\r\n0\U0001F600\n";
  for (const Case& c : cases) {
    for (size_t piece = 1; piece <= c.bytes.size(); ++piece) {
      utf16::Decoder decoder(c.order);
      std::string decoded;
      for (size_t at = 0; at < c.bytes.size(); at += piece) decoded += decoder.decode(c.bytes.substr(at, piece));
      decoded += decoder.finish();
      EXPECT_EQ(decoded, text) << "pieces of " << piece;
    }
  }
}

TEST(Utf16, BrokenUnitsBecomeReplacementCharacters) {
  struct Case {
    std::string_view bytes;
    std::string text;
  } cases[] = {
      {"\x00\xDC" "a\x00"sv, "\uFFFDa"},            // a low surrogate alone
      {"\x3D\xD8" "a\x00"sv, "\uFFFDa"},            // a high one followed by no low one
      {"\x3D\xD8\x3D\xD8\x00\xDE"sv, "\uFFFD\U0001F600"},
      {"\x3D\xD8"sv, "\uFFFD"},                     // a high one at the end of the input
      {"a\x00" "b"sv, "a\uFFFD"},                   // half a unit at the end
  };
  for (const Case& c : cases) {
    utf16::Decoder decoder(ByteOrder::little_endian);
    const std::string decoded = decoder.decode(c.bytes);
    EXPECT_EQ(decoded + decoder.finish(), c.text) << c.text;
  }
}

}  // namespace
