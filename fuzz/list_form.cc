// Book records as shown in the search listing. The fields come from page text;
// here they are the input split at 0xFF bytes.
#include <optional>

#include "require.h"
#include "console/list_form.h"
#include "text/unicode.h"

namespace {

// Makes a record from the input, has console::list_form write it out, and parses the listing back
// with Reader, which must yield the same fields. Fields are split before any decoding, and even
// empty input gives one empty field; "a\xFFb\xFF" gives "a", "b" and "".
std::vector<std::string> fields_of(std::string_view text) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == '\xFF') fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

// Reads the listing back: each field quoted with ' or ", escapes as list_form writes them.
class Reader {
 public:
  explicit Reader(std::u32string_view shown) : rest_(shown) {}

  // Gives nothing when a field cannot be read or when text is left after the closing bracket, so
  // such a listing fails the final comparison.
  std::optional<std::vector<std::string>> record() {
    std::vector<std::string> fields;
    if (!take(U'[')) return std::nullopt;
    if (take(U']')) return rest_.empty() ? std::optional(fields) : std::nullopt;
    do {
      std::optional<std::string> f = field();
      if (!f) return std::nullopt;
      fields.push_back(*f);
    } while (take(U',') && take(U' '));
    return take(U']') && rest_.empty() ? std::optional(fields) : std::nullopt;
  }

 private:
  bool take(char32_t c) {
    if (rest_.empty() || rest_[0] != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // Takes exactly `digits` lower-case hex digits; on a short or bad run it gives nothing and
  // leaves rest_ as it was. Eight digits just fill the 32 bits of char32_t. For "1f" the value
  // goes 0, 1, 31.
  std::optional<char32_t> hex(std::size_t digits) {
    if (rest_.size() < digits) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char32_t c = rest_[i];
      const int d = c >= U'0' && c <= U'9' ? static_cast<int>(c - U'0') : c >= U'a' && c <= U'f' ? static_cast<int>(c - U'a' + 10) : -1;
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(d);
    }
    rest_.remove_prefix(digits);
    return value;
  }

  std::optional<char32_t> escape() {
    if (rest_.empty()) return std::nullopt;
    const char32_t c = rest_[0];
    rest_.remove_prefix(1);
    switch (c) {
      case U't': return U'\t';
      case U'n': return U'\n';
      case U'r': return U'\r';
      case U'x': return hex(2);
      case U'u': return hex(4);
      case U'U': return hex(8);
      case U'\\': case U'\'': case U'"': return c;
      default: return std::nullopt;
    }
  }

  // The field ends at the same quote that opened it, so the other kind may stand inside unescaped.
  // An escaped quote does not end it, because escape() consumes it before the loop tests for the
  // quote again.
  std::optional<std::string> field() {
    if (rest_.empty() || (rest_[0] != U'\'' && rest_[0] != U'"')) return std::nullopt;
    const char32_t quote = rest_[0];
    rest_.remove_prefix(1);
    std::u32string chars;
    while (!take(quote)) {
      if (rest_.empty()) return std::nullopt;
      char32_t c = rest_[0];
      rest_.remove_prefix(1);
      if (c == U'\\') {
        std::optional<char32_t> escaped = escape();
        if (!escaped) return std::nullopt;
        c = *escaped;
      }
      chars += c;
    }
    return utf8::encode(chars);
  }

  // The part not yet read; it only views the characters, so they must outlive the Reader.
  std::u32string_view rest_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::vector<std::string> record = fields_of(as_text(data, size));
  const std::string shown = console::list_form(record);
  require(utf8::is_valid(shown), "the listing is valid UTF-8");
  const std::u32string chars = utf8::decode(shown);
  for (char32_t c : chars) require(unicode::is_printable(c), "the listing shows no raw control or unprintable character");

  std::vector<std::string> expected;
  // Input bytes need not be valid UTF-8, while the listing holds characters. Sending each field
  // through decode and encode gives what can be expected back, in place of the raw bytes.
  for (const std::string& field : record) expected.push_back(utf8::encode(utf8::decode(field)));
  require(Reader(chars).record() == expected, "the listing reads back as the record's characters");
  return 0;
}
