#include "console/list_form.h"

#include <cstdio>

#include "text/unicode.h"
#include "text/utf8.h"

namespace console {
namespace {

void append_escape(std::string& out, char32_t c) {
  char buffer[16];
  if (c < 0x100) {
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
  } else if (c < 0x10000) {
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
  } else {
    std::snprintf(buffer, sizeof buffer, "\\U%08x", static_cast<unsigned>(c));
  }
  out += buffer;
}

std::string quoted(const std::string& field) {
  const std::u32string chars = utf8::decode(field);
  const bool has_single = chars.find(U'\'') != std::u32string::npos;
  const bool has_double = chars.find(U'"') != std::u32string::npos;
  const char32_t quote = has_single && !has_double ? U'"' : U'\'';

  std::string out(1, static_cast<char>(quote));
  for (char32_t c : chars) {
    if (c == U'\\' || c == quote) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (!unicode::is_printable(c)) {
      append_escape(out, c);
    } else {
      utf8::append(out, c);
    }
  }
  out += static_cast<char>(quote);
  return out;
}

}  // namespace

std::string list_form(const std::vector<std::string>& fields) {
  std::string out = "[";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(fields[i]);
  }
  out += "]";
  return out;
}

}  // namespace console
