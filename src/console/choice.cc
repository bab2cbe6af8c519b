/*
 * Turns a typed answer into an index below count, or nothing.
 */
#include "console/choice.h"

#include "text/whole_number.h"

namespace console {

std::optional<std::size_t> choice_index(const std::string& answer, std::size_t count) {
  std::optional<long long> number = whole_number::parse(answer);
  if (!number) return std::nullopt;
  // Signed, so that it can be negated and compared with a negative choice.
  const auto total = static_cast<long long>(count);
  if (*number >= 0 && *number < total) return static_cast<std::size_t>(*number);
  // With 5 books, -1 gives 4 and -5 gives 0; -6 is refused.
  if (*number < 0 && *number >= -total) return static_cast<std::size_t>(total + *number);
  return std::nullopt;
}

}  // namespace console
