#pragma once
#include <optional>
#include <string_view>

namespace whole_number {

// Reads a whole number as typed at the choice prompt or shown in a page link:
// optional white space, an optional "+" or "-", decimal digits of any script
// (a single "_" may stand between two digits), optional white space, nothing
// else. Values too large to hold saturate at the largest long long.
std::optional<long long> parse(std::string_view text);

}  // namespace whole_number
