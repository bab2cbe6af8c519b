#include "text/charset.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "text/gb18030_table.h"
#include "text/utf8.h"

namespace charset {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr unsigned kLastLead = 0xFE;
constexpr std::uint32_t kFourByteBmpEnd = 39420;               // index of 84 31 A5 30
constexpr std::uint32_t kFourByteSupplementaryStart = 189000;  // index of 90 30 81 30, U+10000

struct Decoded {
  char32_t code_point;
  std::size_t length;  // 0 when the bytes start no valid sequence
};

bool is_lead(unsigned char byte) { return byte >= table::kFirstLead && byte <= kLastLead; }
bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// The character of a two-byte code whose trail byte is no digit, 0 where
// there is none in the BMP: the code of most of a page's characters.
char16_t two_byte_bmp(unsigned lead, unsigned trail) {
  if (trail < table::kFirstTrail || trail == 0x7F || trail > kLastLead) return 0;
  return table::two_byte[(lead - table::kFirstLead) * table::kTrailCount + (trail - table::kFirstTrail)];
}

char32_t two_byte_code_point(unsigned lead, unsigned trail) {
  if (const char16_t c = two_byte_bmp(lead, trail); c != 0) return c;
  const std::uint16_t code = static_cast<std::uint16_t>(lead << 8 | trail);
  for (const table::TwoByteBeyondBmp& entry : table::two_byte_beyond_bmp) {
    if (entry.code == code) return entry.code_point;
  }
  return 0;
}

char32_t four_byte_code_point(std::uint32_t index) {
  if (index >= kFourByteSupplementaryStart) {
    const std::uint32_t c = 0x10000 + (index - kFourByteSupplementaryStart);
    return c <= 0x10FFFF ? c : 0;
  }
  if (index >= kFourByteBmpEnd) return 0;
  const auto runs = table::four_byte_bmp;
  const auto after = std::upper_bound(runs.begin(), runs.end(), index,
                                      [](std::uint32_t i, const table::FourByteRun& run) {
                                        return i < run.first_index;
                                      });
  if (after == runs.begin()) return 0;
  const table::FourByteRun& run = *(after - 1);
  if (index - run.first_index >= run.length) return 0;
  return run.first_code_point + (index - run.first_index);
}

// The character that starts `bytes` (its first byte is not ASCII).
Decoded decode_one(const unsigned char* bytes, std::size_t size) {
  if (size < 2 || !is_lead(bytes[0])) return {0, 0};
  if (!is_digit(bytes[1])) {
    const char32_t c = two_byte_code_point(bytes[0], bytes[1]);
    return {c, c != 0 ? 2u : 0u};
  }
  if (size < 4 || !is_lead(bytes[2]) || !is_digit(bytes[3])) return {0, 0};
  const std::uint32_t index =
      ((std::uint32_t{bytes[0]} - table::kFirstLead) * 10 + (bytes[1] - '0')) * 126 * 10 +
      (bytes[2] - table::kFirstLead) * 10 + (bytes[3] - '0');
  const char32_t c = four_byte_code_point(index);
  return {c, c != 0 ? 4u : 0u};
}

// Writes the UTF-8 form of `c` at `out`; returns the end. Writing into room made up
// front, rather than appending to a string, makes a page's decoding about four times faster.
char* put_utf8(char* out, char32_t c) {
  if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
  } else {
    if (c < 0x10000) {
      *out++ = static_cast<char>(0xE0 | c >> 12);
    } else {
      *out++ = static_cast<char>(0xF0 | c >> 18);
      *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  }
  *out++ = static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// put_utf8 for a character of the BMP past ASCII, as a two-byte code gives it, in line.
inline char* put_bmp_utf8(char* out, char16_t c) {
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 2;
  }
  out[0] = static_cast<char>(0xE0 | c >> 12);
  out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return out + 3;
}

// The four bytes of the four-byte code numbered `index`, in order.
std::uint32_t four_byte_code(std::uint32_t index) {
  const std::uint32_t fourth = '0' + index % 10;
  index /= 10;
  const std::uint32_t third = table::kFirstLead + index % 126;
  index /= 126;
  const std::uint32_t second = '0' + index % 10;
  const std::uint32_t first = table::kFirstLead + index / 10;
  return first << 24 | second << 16 | third << 8 | fourth;
}

// The GB18030 code of each BMP character as its bytes in order, two or four of them; 0
// where there is none. A character with both a two-byte and a four-byte code takes the
// two-byte one.
std::vector<std::uint32_t> build_bmp_encoding() {
  std::vector<std::uint32_t> encoding(0x10000);
  for (const table::FourByteRun& run : table::four_byte_bmp) {
    for (std::uint32_t i = 0; i < run.length; ++i) {
      encoding[run.first_code_point + i] = four_byte_code(run.first_index + i);
    }
  }
  for (std::size_t i = 0; i < table::two_byte.size(); ++i) {
    if (table::two_byte[i] == 0) continue;
    const unsigned lead = table::kFirstLead + i / table::kTrailCount;
    const unsigned trail = table::kFirstTrail + i % table::kTrailCount;
    encoding[table::two_byte[i]] = lead << 8 | trail;
  }
  return encoding;
}

// The GB18030 code of `c`, as bytes in order; 0 where glibc's table gives it none.
std::uint32_t gb18030_code(char32_t c) {
  if (c < 0x10000) {
    // Built once, by the first caller; the others wait for it.
    static const std::vector<std::uint32_t> encoding = build_bmp_encoding();
    return encoding[c];
  }
  for (const table::TwoByteBeyondBmp& entry : table::two_byte_beyond_bmp) {
    if (entry.code_point == c) return entry.code;
  }
  return four_byte_code(kFourByteSupplementaryStart + (c - 0x10000));
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the bytes that start at `in` are too few to tell which character
// they start: a lead byte alone, or a lead and a digit without the rest of a
// four-byte code.
bool cut_short(const unsigned char* in, const unsigned char* end) {
  const std::size_t left = static_cast<std::size_t>(end - in);
  return is_lead(in[0]) && (left < 2 || (is_digit(in[1]) && left < 4));
}

// Appends the text of the bytes; unless they are the last ones, stops before
// a character they cut short. Gives how many bytes it decoded.
std::size_t decode(std::string_view bytes, bool last, std::string& text) {
  const auto* const first = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* in = first;
  const auto* const end = in + bytes.size();
  // Mostly two bytes to three; grown where replacements and ASCII take more.
  const std::size_t start = text.size();
  text.resize(start + bytes.size() * 3 / 2 + 16);
  char* out = text.data() + start;
  // Where the room for the widest step, eight bytes of ASCII, ends.
  const char* room = text.data() + text.size() - 8;
  while (in < end) {
    if (out > room) {
      const std::size_t used = out - text.data();
      text.resize(text.size() * 2);
      out = text.data() + used;
      room = text.data() + text.size() - 8;
    }
    // The common cases first, each in few steps: markup, eight bytes at a
    // time where it can, and the two-byte codes of the BMP.
    if (*in < 0x80) {
      std::uint64_t eight;
      if (end - in >= 8 && (std::memcpy(&eight, in, 8), (eight & 0x8080808080808080u) == 0)) {
        std::memcpy(out, in, 8);
        in += 8;
        out += 8;
      } else {
        *out++ = static_cast<char>(*in++);
      }
      continue;
    }
    if (end - in >= 2 && is_lead(in[0])) {
      if (const char16_t c = two_byte_bmp(in[0], in[1]); c != 0) {
        out = put_bmp_utf8(out, c);
        in += 2;
        continue;
      }
    }
    if (!last && cut_short(in, end)) break;
    const Decoded decoded = decode_one(in, end - in);
    if (decoded.length == 0) {
      // A byte that starts no GB18030 sequence is one U+FFFD; the next byte may start one.
      out = put_utf8(out, kReplacement);
      ++in;
    } else {
      out = put_utf8(out, decoded.code_point);
      in += decoded.length;
    }
  }
  text.resize(out - text.data());
  return static_cast<std::size_t>(in - first);
}

}  // namespace

std::string gb18030_to_utf8(std::string_view bytes) {
  if (is_ascii(bytes)) return std::string(bytes);  // the same bytes in both
  std::string text;
  decode(bytes, true, text);
  return text;
}

void Gb18030Decoder::decode(std::string_view bytes, std::string& text) {
  if (held_.empty()) {
    held_.assign(bytes.substr(charset::decode(bytes, false, text)));
    return;
  }
  // The character the held bytes start ends among these.
  std::string joined = held_;
  joined += bytes;
  held_.assign(joined, charset::decode(joined, false, text));
}

void Gb18030Decoder::finish(std::string& text) {
  charset::decode(held_, true, text);
  held_.clear();
}

std::string utf8_to_gb18030(std::string_view text) {
  if (is_ascii(text)) return std::string(text);
  std::string bytes;
  // Malformed input decodes to U+FFFD.
  for (const char32_t c : utf8::decode(text)) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    // glibc has no GB18030 form for a few private-use characters; each becomes U+FFFD's.
    std::uint32_t code = gb18030_code(c);
    if (code == 0) code = gb18030_code(kReplacement);
    if (code > 0xFFFF) {
      bytes += static_cast<char>(code >> 24);
      bytes += static_cast<char>(code >> 16 & 0xFF);
    }
    bytes += static_cast<char>(code >> 8 & 0xFF);
    bytes += static_cast<char>(code & 0xFF);
  }
  return bytes;
}

}  // namespace charset
