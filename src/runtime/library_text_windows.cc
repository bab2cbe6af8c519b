#include "runtime/library_text.h"

#include <windows.h>

#include "runtime/wide.h"

namespace library_text {

// startup::init sets the C runtime's code page to the ANSI code page.
std::string to_utf8(std::string_view text) { return wide::to_utf8(wide::from_code_page(CP_ACP, text)); }

}  // namespace library_text
