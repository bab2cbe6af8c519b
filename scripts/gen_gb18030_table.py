#!/usr/bin/env python3
"""Generates src/text/gb18030_table.cc: the GB18030 mapping behind
charset::gb18030_to_utf8 and charset::utf8_to_gb18030, taken from the C
library's iconv on this machine (glibc), through ctypes.

The tables hold what the codec cannot compute:
- every two-byte code (lead 0x81..0xFE, trail 0x40..0x7E or 0x80..0xFE) as a
  dense array of BMP characters, with the few codes whose character lies
  beyond the BMP in a short list of their own;
- the four-byte codes of the BMP region (81 30 81 30 to 84 31 A4 39) as runs
  of consecutive codes that stand for consecutive code points.

The four-byte codes from 90 30 81 30 on stand for U+10000 to U+10FFFF in
order; the codec computes those. Before writing anything, this script checks
every code and every Unicode scalar value against iconv so that what the codec
derives from the tables is what iconv gives:
- a four-byte code outside the BMP region decodes, if at all, by that formula;
- a character with a two-byte code encodes to it, even where a four-byte code
  decodes to the same character; any other character encodes to the one
  four-byte code that decodes to it, or has no code at all.

Usage:
    python3 scripts/gen_gb18030_table.py [--output FILE]

FILE defaults to src/text/gb18030_table.cc beside this script's repository.
"""

import argparse
import ctypes
import ctypes.util
import os
import sys

LEADS = range(0x81, 0xFF)
TWO_BYTE_TRAILS = range(0x40, 0xFF)  # 0x7F among them is never a trail
FOUR_BYTE_DIGITS = range(0x30, 0x3A)
FOUR_BYTE_THIRDS = range(0x81, 0xFF)
BMP_REGION_END = 39420  # four-byte index of 84 31 A5 30
SUPPLEMENTARY_START = 189000  # four-byte index of 90 30 81 30, which is U+10000
MAX_CODE_POINT = 0x10FFFF


class Iconv:
    """One iconv descriptor, converting one character's bytes at a time."""

    def __init__(self, libc, to, source):
        self.libc = libc
        self.cd = libc.iconv_open(to.encode(), source.encode())
        if self.cd == ctypes.c_void_p(-1).value:
            sys.exit(f"iconv_open from {source} to {to} failed")
        self.out = ctypes.create_string_buffer(64)

    def convert(self, data):
        """The converted bytes, or None when iconv refuses the input."""
        self.libc.iconv(self.cd, None, None, None, None)
        source = ctypes.c_char_p(data)
        source_left = ctypes.c_size_t(len(data))
        target = ctypes.c_char_p(ctypes.addressof(self.out))
        target_left = ctypes.c_size_t(len(self.out))
        result = self.libc.iconv(self.cd, ctypes.byref(source), ctypes.byref(source_left),
                                 ctypes.byref(target), ctypes.byref(target_left))
        if result == ctypes.c_size_t(-1).value or source_left.value:
            return None
        return self.out.raw[:len(self.out) - target_left.value]


def open_libc():
    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    pointer, size = ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)
    libc.iconv.argtypes = [ctypes.c_void_p, pointer, size, pointer, size]
    return libc


def four_byte_code(index):
    b4, index = index % 10, index // 10
    b3, index = index % 126, index // 126
    b2, b1 = index % 10, index // 10
    return bytes([0x81 + b1, 0x30 + b2, 0x81 + b3, 0x30 + b4])


def decode_all(decoder):
    """Maps every decodable two-byte code and four-byte index to its code point."""

    def code_point(data):
        out = decoder.convert(data)
        if out is None:
            return None
        if len(out) != 4:
            sys.exit(f"{data.hex()} decodes to more than one character")
        return int.from_bytes(out, "little")

    two_byte = {}
    for lead in LEADS:
        for trail in TWO_BYTE_TRAILS:
            c = code_point(bytes([lead, trail]))
            if c is not None:
                two_byte[lead << 8 | trail] = c
    four_byte = {}
    for index in range(len(LEADS) * 10 * 126 * 10):
        c = code_point(four_byte_code(index))
        if c is not None:
            four_byte[index] = c
    return two_byte, four_byte


def check_decoder(two_byte, four_byte):
    for code, c in two_byte.items():
        if c < 0x80:  # the table keeps 0 for a code without a character
            sys.exit(f"{code:04x} decodes to U+{c:04X}")
    for index, c in four_byte.items():
        if index < BMP_REGION_END:
            if not 0x80 <= c <= 0xFFFF:
                sys.exit(f"{four_byte_code(index).hex()} in the BMP region decodes to U+{c:X}")
        elif c != 0x10000 + index - SUPPLEMENTARY_START:
            sys.exit(f"{four_byte_code(index).hex()} decodes to U+{c:X}, off the formula")
    for c in range(0x10000, MAX_CODE_POINT + 1):
        if SUPPLEMENTARY_START + c - 0x10000 not in four_byte:
            sys.exit(f"U+{c:X} has no four-byte code")


def check_encoder(encoder, two_byte, four_byte):
    expected = {}
    for index, c in four_byte.items():
        expected[c] = four_byte_code(index)
    for code, c in two_byte.items():
        expected[c] = bytes([code >> 8, code & 0xFF])  # a two-byte code wins
    for c in range(0x80, MAX_CODE_POINT + 1):
        if 0xD800 <= c <= 0xDFFF:
            continue
        got = encoder.convert(c.to_bytes(4, "little"))
        if got != expected.get(c):
            sys.exit(f"U+{c:X} encodes to {got and got.hex()}, not {expected.get(c)}")


def four_byte_runs(four_byte):
    runs = []  # [first index, first code point, length]
    for index in sorted(i for i in four_byte if i < BMP_REGION_END):
        c = four_byte[index]
        run = runs[-1] if runs else None
        if run and run[0] + run[2] == index and run[1] + run[2] == c:
            run[2] += 1
        else:
            runs.append([index, c, 1])
    return runs


def render(two_byte, runs):
    beyond_bmp = sorted((code, c) for code, c in two_byte.items() if c > 0xFFFF)
    lines = [
        "// Generated by scripts/gen_gb18030_table.py from glibc's iconv; do not edit by hand.",
        "// Regenerate with: python3 scripts/gen_gb18030_table.py",
        '#include "text/gb18030_table.h"',
        "",
        "namespace charset::table {",
        "namespace {",
        "",
        f"// {len(LEADS)} rows of {len(TWO_BYTE_TRAILS)}, one per lead byte;"
        f" {sum(c <= 0xFFFF for c in two_byte.values())} codes in use.",
        "constexpr char16_t kTwoByte[] = {",
    ]
    for lead in LEADS:
        row = [two_byte.get(lead << 8 | trail, 0) for trail in TWO_BYTE_TRAILS]
        row = [c if c <= 0xFFFF else 0 for c in row]
        for start in range(0, len(row), 12):
            lines.append("    " + " ".join(f"0x{c:04X}," for c in row[start:start + 12]))
    lines += [
        "};",
        "",
        "constexpr TwoByteBeyondBmp kTwoByteBeyondBmp[] = {",
    ]
    for code, c in beyond_bmp:
        lines.append(f"    {{0x{code:04X}, 0x{c:05X}}},")
    lines += [
        "};",
        "",
        f"// {len(runs)} runs covering {sum(run[2] for run in runs)} codes, sorted by index.",
        "constexpr FourByteRun kFourByteBmp[] = {",
    ]
    for index, c, length in runs:
        lines.append(f"    {{{index}, 0x{c:04X}, {length}}},")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "const std::span<const char16_t> two_byte{kTwoByte};",
        "const std::span<const TwoByteBeyondBmp> two_byte_beyond_bmp{kTwoByteBeyondBmp};",
        "const std::span<const FourByteRun> four_byte_bmp{kFourByteBmp};",
        "",
        "}  // namespace charset::table",
        "",
    ]
    return "\n".join(lines)


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", default=os.path.join(repo, "src/text/gb18030_table.cc"))
    args = parser.parse_args()

    libc = open_libc()
    two_byte, four_byte = decode_all(Iconv(libc, "UTF-32LE", "GB18030"))
    check_decoder(two_byte, four_byte)
    check_encoder(Iconv(libc, "GB18030", "UTF-32LE"), two_byte, four_byte)
    runs = four_byte_runs(four_byte)
    with open(args.output, "w", encoding="utf-8") as file:
        file.write(render(two_byte, runs))
    print(f"{args.output}: {len(two_byte)} two-byte codes, {len(runs)} four-byte runs",
          file=sys.stderr)


if __name__ == "__main__":
    main()
