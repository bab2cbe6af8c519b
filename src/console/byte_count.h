#pragma once
#include <cstdint>
#include <string>

namespace console {

// A size for people: bytes below 1 KB, then KB, MB, GB or TB (of 1,024) with
// one decimal: "512 字节", "3.5 KB", "12.0 MB".
std::string byte_count(std::uintmax_t bytes);

}  // namespace console
