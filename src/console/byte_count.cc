#include "console/byte_count.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace console {

std::string byte_count(std::uintmax_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " 字节";
  constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
  double amount = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // The next unit once the figure would show as 1024.0 or more.
  while (unit + 1 < std::size(units) && std::round(amount * 10) >= 1024 * 10) {
    amount /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", amount, units[unit]);
  return text;
}

}  // namespace console
