#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace console {

// Which of `count` listed books a choice typed at the prompt selects,
// counting negative numbers from the end; nothing when it is no whole number
// or out of range.
std::optional<std::size_t> choice_index(const std::string& answer, std::size_t count);

}  // namespace console
