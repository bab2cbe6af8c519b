#include "platform/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/utf8.h"

namespace charset {
namespace {

// An iconv descriptor for one direction, with the output buffer it converts into.
// Each thread keeps one per direction: opening a descriptor costs far more than
// converting a page.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == invalid()) {
      throw std::system_error(errno, std::generic_category(),
                              std::string("iconv_open from ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole input in as few iconv() calls as it allows. Where iconv()
  // stops at a sequence it cannot convert, or one cut short by the end of the
  // input, `replacement` is written and conversion resumes `skip(rest)` bytes on.
  using Skip = std::size_t (*)(std::string_view rest);
  std::string convert(std::string_view input, std::string_view replacement, Skip skip) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    if (buffer_.size() < input.size() * 2 + 16) buffer_.resize(input.size() * 2 + 16);
    // iconv() takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    std::size_t used = 0;
    while (in_left > 0) {
      char* out = buffer_.data() + used;
      std::size_t out_left = buffer_.size() - used;
      const std::size_t result = iconv(cd_, &in, &in_left, &out, &out_left);
      used = out - buffer_.data();
      if (result != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        buffer_.resize(buffer_.size() * 2);
      } else if (errno == EILSEQ || errno == EINVAL) {
        if (buffer_.size() - used < replacement.size()) buffer_.resize(buffer_.size() * 2);
        std::copy(replacement.begin(), replacement.end(), buffer_.data() + used);
        used += replacement.size();
        const std::size_t skipped = std::min(in_left, skip({in, in_left}));
        in += skipped;
        in_left -= skipped;
      } else {
        throw std::system_error(errno, std::generic_category(), "iconv");
      }
    }
    return std::string(buffer_.data(), used);
  }

 private:
  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

  iconv_t cd_;
  std::string buffer_;
};

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string gb18030_to_utf8(std::string_view bytes) {
  if (is_ascii(bytes)) return std::string(bytes);  // the same bytes in both
  thread_local Converter converter("UTF-8", "GB18030");
  // A byte that starts no GB18030 sequence is one U+FFFD; the next byte may start one.
  return converter.convert(bytes, "\xEF\xBF\xBD", [](std::string_view) -> std::size_t { return 1; });
}

std::string utf8_to_gb18030(std::string_view text) {
  if (is_ascii(text)) return std::string(text);
  // Malformed input becomes U+FFFD first, so iconv only ever sees valid UTF-8.
  std::string valid;
  if (!utf8::is_valid(text)) {
    valid = utf8::encode(utf8::decode(text));
    text = valid;
  }
  thread_local Converter converter("GB18030", "UTF-8");
  // glibc has no GB18030 form for a few private-use characters; each becomes the
  // GB18030 form of U+FFFD, skipping the whole UTF-8 sequence.
  return converter.convert(text, "\x84\x31\xA4\x37", [](std::string_view rest) {
    return rest.size() - utf8::drop(rest, 1).size();
  });
}

}  // namespace charset
