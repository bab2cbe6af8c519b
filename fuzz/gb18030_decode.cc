// Page bytes from the site, decoded as GB18030.
#include "require.h"
#include "text/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text = charset::gb18030_to_utf8(as_text(data, size));
  require(utf8::is_valid(text), "the decoder gives valid UTF-8");
  // Each sequence, and each byte that starts none, gives one character.
  require(utf8::length(text) <= size, "no more characters than bytes");
  // GB18030 has a form for every character, so decoded text survives the way back.
  require(charset::gb18030_to_utf8(charset::utf8_to_gb18030(text)) == text, "encoding and decoding again gives the text back");
  // As a page arrives: in pieces, cut where the first byte says, then every few bytes.
  charset::Gb18030Decoder decoder;
  std::string pieces;
  const std::string_view bytes = as_text(data, size);
  const std::size_t step = size == 0 ? 1 : data[0] % 7 + 1;
  for (std::size_t at = 0; at < bytes.size(); at += step) decoder.decode(bytes.substr(at, step), pieces);
  decoder.finish(pieces);
  require(pieces == text, "the bytes in pieces give the whole bytes' text");
  return 0;
}
