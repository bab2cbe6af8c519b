/*
 * Writes fields as a bracketed list of quoted strings. Each field is decoded to code points, so
 * that quotes, backslashes and unprintable characters can be escaped one by one, and then encoded
 * again.
 */
#include "console/list_form.h"

#include "text/escape.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace console {
namespace {

std::string quoted(const std::string& field) {
  const std::u32string chars = utf8::decode(field);
  const bool has_single = chars.find(U'\'') != std::u32string::npos;
  const bool has_double = chars.find(U'"') != std::u32string::npos;
  // Double quotes serve only when they save escaping: it's becomes "it's", but a field with both
  // kinds gets single quotes and a backslash before each single one inside.
  const char32_t quote = has_single && !has_double ? U'"' : U'\'';

  std::string out(1, static_cast<char>(quote));
  for (char32_t c : chars) {
    if (c == U'\\' || c == quote) {
      out += '\\';
      // The narrowing loses nothing, since c is a backslash or a quote here, all ASCII.
      out += static_cast<char>(c);
    } else if (!unicode::is_printable(c)) {
      escape::append(out, c);
    } else {
      utf8::append(out, c);
    }
  }
  out += static_cast<char>(quote);
  return out;
}

}  // namespace

// No fields give "[]", and an empty field still shows as ''.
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
