// Chapter files read back for the merge.
#include <algorithm>

#include "require.h"
#include "storage/merge.h"

namespace {

// Checks storage::unify_line_ends on arbitrary bytes by its effects: no CR left, a second pass
// changing nothing, and size and line feed counts that agree with the CR LF pairs counted in the
// input.
std::size_t count_crlf(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const std::string unified = storage::unify_line_ends(std::string(text));
  require(unified.find('\r') == std::string::npos, "no CR is left");
  require(storage::unify_line_ends(unified) == unified, "unifying twice changes nothing");
  const std::size_t pairs = count_crlf(text);
  require(unified.size() == text.size() - pairs, "each CR LF loses one byte, nothing else changes size");
  const auto count_of = [](std::string_view s, char c) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), c)); };
  // A pair holds both a CR and an LF but ends one line, so it is subtracted once: "a\r\nb\rc\n"
  // has 2 LF, 2 CR and 1 pair, giving 3 line feeds.
  require(count_of(unified, '\n') == count_of(text, '\n') + count_of(text, '\r') - pairs,
          "one line feed per line end");
  return 0;
}
