#include "runtime/library_text.h"

#include <windows.h>

#include <locale.h>

#include "runtime/wide.h"

namespace library_text {

// The text is in the code page startup::init gave the C runtime, which is
// not the ANSI code page where that is UTF-8. The C locale has none: its
// conversions keep the first 256 characters as they are, which is Latin-1.
std::string to_utf8(std::string_view text) {
  constexpr unsigned latin_1 = 28591;
  const unsigned code_page = ___lc_codepage_func();
  return wide::to_utf8(wide::from_code_page(code_page != 0 ? code_page : latin_1, text));
}

}  // namespace library_text
