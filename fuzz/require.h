#pragma once
// A broken invariant is a finding: say which one and stop, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/utf8.h"

inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Text as the program holds it after decoding a page: valid UTF-8.
inline std::string as_valid_text(const unsigned char* data, std::size_t size) {
  return utf8::encode(utf8::decode(as_text(data, size)));
}
