/*
 * Rewrites URL text byte by byte into one percent-encoded form, and shortens addresses for
 * messages. normalize first trims the front and cuts the fragment, then sorts the remaining bytes
 * with the small predicates: copied, escaped or, after a "%", perhaps decoded. No state is kept
 * between calls.
 */
#include "web/url.h"

#include <string_view>

#include "text/utf8.h"

namespace url {
namespace {

bool is_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_unreserved(unsigned char c) {
  return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters that may stand in a URL as they are ("%" is handled apart).
bool may_stand(unsigned char c) {
  return is_unreserved(c) || std::string_view("!#$&'()*+,/:;=?@[]").find(static_cast<char>(c)) != std::string_view::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void append_escape(std::string& out, unsigned char c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  // c is unsigned, so both halves index digits within 0 to 15: byte 0xE4 gives "%E4".
  out += digits[c >> 4];
  out += digits[c & 0xF];
}

}  // namespace

std::string normalize(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 0x20) ++start;
  text.remove_prefix(start);
  text = text.substr(0, text.find('#'));  // the fragment never goes to the server

  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      // Both digits must lie inside the text. In "a%4" the test fails at i = 1, so "%25" is
      // written and the 4 is then copied as a plain character.
      const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        out += "%25";  // a lone "%" stands for itself
        continue;
      }
      // "%7e" gives 7 * 16 + 14 = 126, a bare "~"; "%2f" gives "/", which is reserved, so the
      // escape stays as written, hex case included.
      const auto decoded = static_cast<unsigned char>(high * 16 + low);
      if (is_unreserved(decoded)) {
        out += static_cast<char>(decoded);  // such escapes mean the same as the bare character
      } else {
        out.append(text.substr(i, 3));
      }
      i += 2;
    } else if (may_stand(c)) {
      out += static_cast<char>(c);
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

std::string shown(std::string_view address) {
  constexpr size_t longest = 300;
  // rest is taken as the tail of address, so the difference in size is the length of the head to
  // keep.
  const std::string_view rest = utf8::drop(address, longest);
  if (rest.empty()) return std::string(address);
  return std::string(address.substr(0, address.size() - rest.size())) + "...";
}

}  // namespace url
