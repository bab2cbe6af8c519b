#!/usr/bin/env python3
"""Generates src/text/unicode_table.cc: the character ranges behind
unicode::is_printable and unicode::decimal_value, as of Unicode 12.1, and
those behind unicode::columns.

The machine ships a newer character database (Debian's unicode-data package).
Unicode 12.1 is recovered from it by treating every code point that
DerivedAge.txt dates after 12.1 as unassigned (category Cn). Categories of code
points that already existed in 12.1 are taken from the newer UnicodeData.txt;
the one known change among them is U+1734 (Mn in 12.1, Mc since 14.0), which
is printable and not a digit either way, so it does not affect these tables.

The width table takes EastAsianWidth.txt as shipped: consoles show a character
as wide by their own, current data, and a character that 12.1 did not have yet
is no less wide for that. Ambiguous characters count as wide, as East Asian
consoles show them.

Usage:
    python3 scripts/gen_unicode_table.py [--ucd DIR] [--version 12.1] [--output FILE]

DIR defaults to /usr/share/unicode and FILE to src/text/unicode_table.cc
beside this script's repository.
"""

import argparse
import os
import sys

# Categories whose characters are never shown as they are.
NON_PRINTABLE_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}
# East Asian widths that take two columns on a console.
WIDE_WIDTHS = {"W", "F", "A"}
MAX_CODE_POINT = 0x10FFFF


def parse_version(text):
    return tuple(int(part) for part in text.split("."))


def read_ranges(path):
    """Each data line of a UCD file listing code points or ranges with one
    property: (first, last, property)."""
    with open(path, encoding="utf-8") as file:
        for line in file:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            points, value = (field.strip() for field in line.split(";"))
            first, _, last = points.partition("..")
            yield int(first, 16), int(last or first, 16), value


def read_ages(path):
    """Maps each code point that DerivedAge.txt lists to its version tuple."""
    ages = {}
    for first, last, version in read_ranges(path):
        age = parse_version(version)
        for c in range(first, last + 1):
            ages[c] = age
    return ages


def read_wide(path):
    """The ranges of code points that EastAsianWidth.txt gives a wide width,
    sorted, with touching ranges joined."""
    ranges = [[first, last] for first, last, width in read_ranges(path) if width in WIDE_WIDTHS]
    ranges.sort()
    joined = []
    for first, last in ranges:
        if joined and joined[-1][1] >= first - 1:
            joined[-1][1] = max(joined[-1][1], last)
        else:
            joined.append([first, last])
    return joined


def read_categories(path):
    """Yields (code point, category, decimal digit or None) for every assigned
    code point, expanding the "<..., First>"/"<..., Last>" range pairs."""
    with open(path, encoding="utf-8") as file:
        range_start = None
        for line in file:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            c, name, category = int(fields[0], 16), fields[1], fields[2]
            digit = int(fields[6]) if category == "Nd" else None
            if name.endswith(", First>"):
                range_start = c
                continue
            if name.endswith(", Last>"):
                for d in range(range_start, c + 1):
                    yield d, category, digit
                range_start = None
                continue
            yield c, category, digit


def build_tables(ucd_dir, version):
    ages = read_ages(os.path.join(ucd_dir, "DerivedAge.txt"))
    printable = bytearray(MAX_CODE_POINT + 1)  # 0 means not printable
    digits = {}
    for c, category, digit in read_categories(os.path.join(ucd_dir, "UnicodeData.txt")):
        age = ages.get(c)
        if age is None or age > version:
            continue  # unassigned in the target version: Cn
        if category not in NON_PRINTABLE_CATEGORIES or c == 0x20:
            printable[c] = 1
        if digit is not None:
            digits[c] = digit

    non_printable = []
    for c in range(MAX_CODE_POINT + 1):
        if printable[c]:
            continue
        if non_printable and non_printable[-1][1] == c - 1:
            non_printable[-1][1] = c
        else:
            non_printable.append([c, c])

    # A run continues while both the code point and the digit value go up by one,
    # so a lookup is first_value + (c - first).
    digit_runs = []
    for c in sorted(digits):
        run = digit_runs[-1] if digit_runs else None
        if run and run[1] == c - 1 and run[2] + (c - run[0]) == digits[c]:
            run[1] = c
        else:
            digit_runs.append([c, c, digits[c]])
    wide = read_wide(os.path.join(ucd_dir, "EastAsianWidth.txt"))
    return non_printable, digit_runs, len(digits), wide


def render(non_printable, digit_runs, digit_count, wide, version_text, ucd_dir):
    lines = [
        "// Generated by scripts/gen_unicode_table.py; do not edit by hand.",
        f"// Unicode {version_text} character ranges, derived from {ucd_dir}/UnicodeData.txt",
        f"// with every code point that {ucd_dir}/DerivedAge.txt dates after {version_text}",
        "// treated as unassigned; the wide characters from",
        f"// {ucd_dir}/EastAsianWidth.txt as it is.",
        "// Regenerate with: python3 scripts/gen_unicode_table.py",
        '#include "text/unicode_table.h"',
        "",
        "namespace unicode::table {",
        "namespace {",
        "",
        f"// {len(non_printable)} ranges, sorted and disjoint.",
        "constexpr Range kNonPrintable[] = {",
    ]
    for first, last in non_printable:
        lines.append(f"    {{0x{first:04X}, 0x{last:04X}}},")
    lines += [
        "};",
        "",
        f"// {len(digit_runs)} runs covering {digit_count} characters of category Nd.",
        "constexpr DigitRun kDigits[] = {",
    ]
    for first, last, value in digit_runs:
        lines.append(f"    {{0x{first:04X}, 0x{last:04X}, {value}}},")
    lines += [
        "};",
        "",
        f"// {len(wide)} ranges of East Asian wide, fullwidth and ambiguous characters.",
        "constexpr Range kWide[] = {",
    ]
    for first, last in wide:
        lines.append(f"    {{0x{first:04X}, 0x{last:04X}}},")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "const std::span<const Range> non_printable{kNonPrintable};",
        "const std::span<const DigitRun> digits{kDigits};",
        "const std::span<const Range> wide{kWide};",
        "",
        "}  // namespace unicode::table",
        "",
    ]
    return "\n".join(lines)


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--ucd", default="/usr/share/unicode",
                        help="directory holding UnicodeData.txt, DerivedAge.txt and EastAsianWidth.txt")
    parser.add_argument("--version", default="12.1", help="Unicode version to reproduce")
    parser.add_argument("--output", default=os.path.join(repo, "src/text/unicode_table.cc"))
    args = parser.parse_args()

    non_printable, digit_runs, digit_count, wide = build_tables(args.ucd, parse_version(args.version))
    with open(args.output, "w", encoding="utf-8") as file:
        file.write(render(non_printable, digit_runs, digit_count, wide, args.version, args.ucd))
    print(f"{args.output}: {len(non_printable)} non-printable ranges, "
          f"{len(digit_runs)} digit runs ({digit_count} Nd characters), "
          f"{len(wide)} wide ranges", file=sys.stderr)


if __name__ == "__main__":
    main()
