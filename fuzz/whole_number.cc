// Page counts from result links and choices typed at the prompt.
#include <limits>

#include "require.h"
#include "text/whole_number.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const std::optional<long long> value = site::parse_whole_number(text);
  require(site::parse_whole_number(" " + std::string(text) + "\t") == value, "surrounding white space changes nothing");
  if (!value) return 0;
  require(*value >= -std::numeric_limits<long long>::max(), "saturation is symmetric");
  require(site::parse_whole_number(std::to_string(*value)) == value, "the value reads back from its own digits");
  return 0;
}
