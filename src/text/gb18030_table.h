#pragma once
// The GB18030 mapping behind charset.h, generated into gb18030_table.cc by
// scripts/gen_gb18030_table.py. Four-byte codes beyond the BMP region need no
// table: 90 30 81 30 onwards stand for U+10000 onwards in order.
#include <cstdint>
#include <span>

namespace charset::table {

// Two-byte codes: lead bytes 0x81..0xFE, trail bytes 0x40..0xFE.
inline constexpr unsigned kFirstLead = 0x81;
inline constexpr unsigned kFirstTrail = 0x40;
inline constexpr unsigned kTrailCount = 0xFF - kFirstTrail;

struct TwoByteBeyondBmp {
  std::uint16_t code;  // lead byte << 8 | trail byte
  char32_t code_point;
};

// Four-byte codes are numbered from 81 30 81 30: index = ((b1 * 10 + b2) * 126 + b3) * 10 + b4,
// each byte counted from its lowest value. A run stands for consecutive code points.
struct FourByteRun {
  std::uint16_t first_index;
  char16_t first_code_point;
  std::uint16_t length;
};

// The BMP character of each two-byte code, row by lead byte; 0 where it has none.
extern const std::span<const char16_t> two_byte;
// The few two-byte codes whose character lies beyond the BMP, sorted by code.
extern const std::span<const TwoByteBeyondBmp> two_byte_beyond_bmp;
// The four-byte codes of the BMP, sorted by index and disjoint.
extern const std::span<const FourByteRun> four_byte_bmp;

}  // namespace charset::table
