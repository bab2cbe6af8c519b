// The codec against glibc's iconv, which its tables were made from. POSIX only.
#include <iconv.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/charset.h"
#include "text/utf8.h"

namespace {

// Converts as iconv() allows; where it stops at a sequence it cannot convert, or one
// cut short by the end of the input, writes `replacement` and goes on `skip(rest)` bytes on.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  template <typename Skip>
  std::string convert(std::string_view input, std::string_view replacement, Skip skip) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string result;
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    while (in_left > 0) {
      char buffer[256];
      char* out = buffer;
      std::size_t out_left = sizeof buffer;
      const std::size_t done = iconv(cd_, &in, &in_left, &out, &out_left);
      const int error = errno;
      result.append(buffer, out - buffer);
      if (done != static_cast<std::size_t>(-1) || error == E2BIG) continue;
      result += replacement;
      const std::size_t skipped = skip(std::string_view(in, in_left));
      in += skipped;
      in_left -= skipped;
    }
    return result;
  }

 private:
  iconv_t cd_;
};

std::string hex(std::string_view bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

class CharsetIconvTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(decoder_.ok() && encoder_.ok()); }

  std::string iconv_decode(std::string_view bytes) {
    return decoder_.convert(bytes, "\uFFFD", [](std::string_view) { return 1; });
  }
  std::string iconv_encode(std::string_view text) {
    return encoder_.convert(text, "\x84\x31\xA4\x37", [](std::string_view rest) {
      return rest.size() - utf8::drop(rest, 1).size();
    });
  }

  // Each input that the codec decodes otherwise than iconv, by its bytes; a few at most.
  std::vector<std::string> decoding_mismatches(const std::vector<std::string>& inputs) {
    std::vector<std::string> mismatches;
    for (const std::string& bytes : inputs) {
      if (charset::gb18030_to_utf8(bytes) != iconv_decode(bytes) && mismatches.size() < 10) {
        mismatches.push_back(hex(bytes));
      }
    }
    return mismatches;
  }

 private:
  Iconv decoder_{"UTF-8", "GB18030"};
  Iconv encoder_{"GB18030", "UTF-8"};
};

std::string bytes_of(std::initializer_list<unsigned> values) {
  std::string bytes;
  for (unsigned value : values) bytes += static_cast<char>(value);
  return bytes;
}

TEST_F(CharsetIconvTest, DecodesEveryTwoByteCodeAsIconvDoes) {
  std::vector<std::string> inputs;
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) inputs.push_back(bytes_of({lead, trail}));
  }
  EXPECT_EQ(decoding_mismatches(inputs), std::vector<std::string>{});
}

TEST_F(CharsetIconvTest, DecodesFourByteCodesAsIconvDoes) {
  // Every code up to the start of the supplementary planes (the BMP region and the unused
  // codes after it), then a sample across those planes and past their end.
  std::vector<std::string> inputs;
  for (unsigned first = 0x81; first <= 0xFE; ++first) {
    const unsigned step = first < 0x90 || first >= 0xE3 ? 1 : 13;
    for (unsigned second = '0'; second <= '9'; ++second) {
      for (unsigned third = 0x81; third <= 0xFE; third += step) {
        for (unsigned fourth = '0'; fourth <= '9'; ++fourth) {
          inputs.push_back(bytes_of({first, second, third, fourth}));
        }
      }
    }
  }
  EXPECT_EQ(decoding_mismatches(inputs), std::vector<std::string>{});
}

TEST_F(CharsetIconvTest, DecodesRandomBytesAsIconvDoes) {
  // Bytes drawn mostly from the edges of the lead, trail and digit ranges, so that
  // broken and truncated sequences are common.
  const unsigned char edges[] = {0x00, 0x2F, 0x30, 0x35, 0x39, 0x3A, 0x40, 0x7E, 0x7F, 0x80,
                                 0x81, 0x84, 0x85, 0x8F, 0x90, 0xA1, 0xB6, 0xE3, 0xE4, 0xFE,
                                 0xFF};
  std::mt19937 random(20261218);
  std::vector<std::string> inputs;
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(random() % 24 + 1, '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(random() % 2 ? edges[random() % std::size(edges)] : random());
    }
    inputs.push_back(bytes);
  }
  EXPECT_EQ(decoding_mismatches(inputs), std::vector<std::string>{});
}

TEST_F(CharsetIconvTest, EncodesEveryScalarValueAsIconvDoes) {
  std::vector<std::string> mismatches;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    utf8::append(text, c);
    const std::string ours = charset::utf8_to_gb18030(text);
    const std::string theirs = iconv_encode(text);
    if (ours != theirs && mismatches.size() < 10) {
      mismatches.push_back(hex(text) + ": " + hex(ours) + " != " + hex(theirs));
    }
  }
  EXPECT_EQ(mismatches, std::vector<std::string>{});
}

}  // namespace
