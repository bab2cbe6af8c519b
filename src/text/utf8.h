#pragma once
// UTF-8 text as code points: all counts in this program are in characters.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace utf8 {

// Decodes leniently: each byte that does not start a valid sequence becomes U+FFFD.
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view text);
void append(std::string& out, char32_t code_point);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid(std::string_view text);

std::size_t length(std::string_view text);
// The text without its first `count` characters; empty when it is shorter.
std::string_view drop(std::string_view text, std::size_t count);

}  // namespace utf8
