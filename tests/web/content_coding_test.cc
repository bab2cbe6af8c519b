#include "web/content_coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fake_site/server.h"
#include "runtime/failure.h"
#include "web/http.h"

namespace http {
namespace {

// The bytes, handed over `step` at a time.
Pull bytes_of(const std::string& bytes, std::size_t step = 777) {
  return [bytes, step, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t count = std::min({size, bytes.size() - at, step});
    std::memcpy(buffer, bytes.data() + at, count);
    at += count;
    return count;
  };
}

// Everything the decoding gives, read in pieces as a parser reads.
std::string decoded(Decoding& decoding) {
  std::string out;
  char piece[1000];
  for (std::size_t size = 1; const std::size_t got = decoding.read(piece, size); size = size * 7 % sizeof piece + 1)
    out.append(piece, got);
  return out;
}

std::string decoded(std::string_view codings, const std::string& bytes, std::size_t step = 777) {
  Decoding decoding(codings, bytes_of(bytes, step));
  return decoded(decoding);
}

std::string text() {
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += static_cast<char>(i * 31 % 256);
  return text;
}

TEST(ContentCoding, UndoesEachCodingLastAppliedFirst) {
  using fake::coded;
  using fake::Coding;
  const std::string plain = text();
  struct Case {
    const char* codings;
    std::string bytes;
  } cases[] = {
      {"", plain},
      {"identity", plain},
      {"gzip", coded(plain, Coding::gzip)},
      {" X-GZIP ", coded(plain, Coding::gzip)},
      {"deflate", coded(plain, Coding::deflate)},
      {"deflate", coded(plain, Coding::bare_deflate)},
      {"gzip,identity, deflate", coded(coded(plain, Coding::gzip), Coding::deflate)},
      {"gzip, gzip, gzip, gzip, gzip", coded(coded(coded(coded(coded(plain, Coding::gzip), Coding::gzip), Coding::gzip),
                                                   Coding::gzip), Coding::gzip)},
  };
  // However the bytes arrive: the wrapper of a deflate body is told from its first two.
  for (const Case& c : cases) {
    for (const std::size_t step : {1, 777}) EXPECT_TRUE(decoded(c.codings, c.bytes, step) == plain) << c.codings << step;
  }
}

// Whatever zlib decoded of a stream cut short comes out, however small the
// pieces it is asked for.
TEST(ContentCoding, AStreamCutShortEndsWhereItStops) {
  const std::string plain = text();
  const std::string gzip = fake::coded(plain, fake::Coding::gzip);
  const std::string start = decoded("gzip", gzip.substr(0, gzip.size() / 2));
  EXPECT_FALSE(start.empty());
  EXPECT_TRUE(plain.starts_with(start));
  Decoding at_once("gzip", bytes_of(gzip.substr(0, gzip.size() / 2), gzip.size()));
  std::string whole(plain.size(), '\0');
  whole.resize(at_once.read(whole.data(), whole.size()));
  EXPECT_EQ(start.size(), whole.size());
}

TEST(ContentCoding, WhatCannotBeDecodedIsAFailure) {
  const std::string plain = text();
  struct Case {
    const char* codings;
    std::string bytes;
    const char* failure;
  } cases[] = {
      {"br", plain, "页面的内容编码 br 无法解码"},
      {"gzip, compress", plain, "页面的内容编码 compress 无法解码"},
      {"gzip,gzip,gzip,gzip,gzip,gzip", plain, "页面的内容编码多于 5 层,不予解码"},
      {"gzip", plain, "页面的 gzip 编码有误,无法解码"},
      {"deflate", plain, "页面的 deflate 编码有误,无法解码"},
  };
  for (const Case& c : cases) {
    try {
      decoded(c.codings, c.bytes);
      ADD_FAILURE() << "no Failure for " << c.codings;
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.failure) << c.codings;
    }
  }
}

// Each layer counts what it gives: codings stacked on codings cannot
// multiply a small body past what a page may hold.
TEST(ContentCoding, NoLayerGivesMoreThanAPageMayHold) {
  const std::string inner = fake::gzip_bomb("<p>", max_page_bytes + 1, 'x', "</p>").body;
  const std::string outer = fake::coded(inner, fake::Coding::gzip);
  EXPECT_LT(outer.size(), 100'000u);
  Decoding decoding("gzip, gzip", bytes_of(outer));
  std::size_t total = 0;
  char piece[64 * 1024];
  try {
    while (const std::size_t got = decoding.read(piece, sizeof piece)) total += got;
    ADD_FAILURE() << "no Failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), page_too_large);
  }
  EXPECT_LE(total, max_page_bytes);
}

}  // namespace
}  // namespace http
