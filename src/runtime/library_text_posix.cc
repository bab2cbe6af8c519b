#include "runtime/library_text.h"

#include "text/utf8.h"

namespace library_text {

// The program keeps the C locale, whose texts are ASCII; anything else is mended.
std::string to_utf8(std::string_view text) { return utf8::encode(utf8::decode(text)); }

}  // namespace library_text
