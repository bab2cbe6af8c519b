#pragma once
#include <string>
#include <vector>

namespace console {

// A book record's fields as the listing shows them: ['field', 'field', ...],
// each field quoted and escaped so that unprintable characters show as escapes.
std::string list_form(const std::vector<std::string>& fields);

}  // namespace console
