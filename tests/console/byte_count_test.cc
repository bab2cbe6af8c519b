/*
 * Checks the text byte_count gives for sizes from zero to thousands of terabytes, with rows on
 * both sides of a change of unit.
 */
#include "console/byte_count.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(ByteCount, BytesBelowAKilobyteThenOneDecimalOfTheLargestUnitBelow1024) {
  // 1024 * 1024 - 52 bytes are 1023.949 KB, which rounds down to 1023.9; the last row shows that
  // counts past 1024 TB stay in TB.
  const struct {
    std::uintmax_t bytes;
    std::string shown;
  } cases[] = {
      {0, "0 字节"},
      {1023, "1023 字节"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1024 * 1024 - 52, "1023.9 KB"},
      {1024 * 1024 - 51, "1.0 MB"},  // 1023.95 KB would show as 1024.0 KB
      {5'000'000, "4.8 MB"},
      {3ull << 30, "3.0 GB"},
      {5ull << 40, "5.0 TB"},
      {2048ull << 40, "2048.0 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(byte_count(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace console
