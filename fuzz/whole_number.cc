// Page counts from result links and choices typed at the prompt.
#include <limits>

#include "require.h"
#include "text/whole_number.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const std::optional<long long> value = whole_number::parse(text);
  // Holds for refused text too: nothing must stay nothing.
  require(whole_number::parse(" " + std::string(text) + "\t") == value, "surrounding white space changes nothing");
  if (!value) return 0;
  // The lowest long long lies one below -max, so even "-9223372036854775808" may not come back as
  // itself. This keeps negating a parsed value free of overflow.
  require(*value >= -std::numeric_limits<long long>::max(), "saturation is symmetric");
  require(whole_number::parse(std::to_string(*value)) == value, "the value reads back from its own digits");
  return 0;
}
