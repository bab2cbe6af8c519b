#pragma once
// Conversion between the site's GB18030 and the program's UTF-8.
#include <string>
#include <string_view>

namespace charset {

// Every byte sequence that cannot be decoded becomes U+FFFD; decoding goes on after it.
std::string gb18030_to_utf8(std::string_view bytes);
// Malformed input, and the few private-use characters that have no GB18030 code here,
// become the code of U+FFFD.
std::string utf8_to_gb18030(std::string_view text);

// Decodes GB18030 bytes that come a piece at a time: the pieces' text, put
// together, is gb18030_to_utf8 of all the bytes.
class Gb18030Decoder {
 public:
  // Appends the text of the piece, but for a character its end cuts short,
  // which comes with the next piece.
  void decode(std::string_view bytes, std::string& text);
  // Appends what the last piece's end held back.
  void finish(std::string& text);

 private:
  std::string held_;  // the start of a character, at most three bytes
};

}  // namespace charset
