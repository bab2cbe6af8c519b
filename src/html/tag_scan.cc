#include "html/tag_scan.h"

#include <algorithm>

namespace html {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letters(std::string_view text, std::string_view lower_word) {
  return text.size() == lower_word.size() &&
         std::equal(text.begin(), text.end(), lower_word.begin(), [](char a, char b) { return lower(a) == b; });
}

// The position of `word` (lower case) in the text from `from` on, in any case.
std::size_t find_any_case(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (same_letters(text.substr(at, word.size()), word)) return at;
  }
  return std::string_view::npos;
}

// Elements whose text the parser reads raw, up to their end tag.
struct RawText {
  std::string_view name, end;
};
constexpr RawText raw_text[] = {{"script", "</script"}, {"style", "</style"}};

class Scanner {
 public:
  explicit Scanner(std::string_view page) : page_(page) {}

  std::size_t most_attributes() {
    std::size_t most = 0;
    // Only a "<" can start a comment or a tag: the text between is skipped whole.
    while ((at_ = page_.find('<', at_)) != std::string_view::npos) {
      if (comments_close_ && page_.compare(at_, 4, "<!--") == 0) {
        const std::size_t end = page_.find("-->", at_ + 4);
        // An unclosed comment: read on, as if it and any later one were none.
        comments_close_ = end != std::string_view::npos;
        at_ = comments_close_ ? end + 3 : at_ + 4;
      } else if (at_ + 1 < page_.size() && is_letter(page_[at_ + 1])) {
        most = std::max(most, start_tag());
      } else {
        ++at_;
      }
    }
    return most;
  }

 private:
  bool ends_tag() const {
    return page_[at_] == '>' || (page_[at_] == '/' && at_ + 1 < page_.size() && page_[at_ + 1] == '>');
  }

  void skip_blanks() {
    while (at_ < page_.size() && is_blank(page_[at_])) ++at_;
  }

  // Reads one start tag from its "<", and the raw text after a script or
  // style tag; gives its number of attributes.
  std::size_t start_tag() {
    const std::size_t name_start = ++at_;
    while (at_ < page_.size() && !is_blank(page_[at_]) && !ends_tag()) ++at_;
    const std::string_view name = page_.substr(name_start, at_ - name_start);
    std::size_t attributes = 0;
    for (skip_blanks(); at_ < page_.size() && !ends_tag(); skip_blanks()) {
      ++attributes;
      attribute();
    }
    if (at_ >= page_.size()) return attributes;
    const bool empty = page_[at_] == '/';
    at_ += empty ? 2 : 1;
    for (const RawText& raw : raw_text) {
      if (!empty && same_letters(name, raw.name)) {
        const std::size_t end = find_any_case(page_, raw.end, at_);
        at_ = end == std::string_view::npos ? page_.size() : end;
      }
    }
    return attributes;
  }

  // A name, then perhaps "=" and a value, quoted or not. A value's closing
  // quote can have the next attribute right behind it.
  void attribute() {
    while (at_ < page_.size() && !is_blank(page_[at_]) && page_[at_] != '=' && !ends_tag()) ++at_;
    skip_blanks();
    if (at_ >= page_.size() || page_[at_] != '=') return;
    ++at_;
    skip_blanks();
    if (at_ < page_.size() && (page_[at_] == '"' || page_[at_] == '\'')) {
      const std::size_t close = page_.find(page_[at_], at_ + 1);
      at_ = close == std::string_view::npos ? page_.size() : close + 1;
      return;
    }
    while (at_ < page_.size() && !is_blank(page_[at_]) && page_[at_] != '>') ++at_;
  }

  std::string_view page_;
  std::size_t at_ = 0;
  bool comments_close_ = true;  // false once a comment runs to the end of the page
};

}  // namespace

std::size_t most_attributes_on_a_tag(std::string_view page) { return Scanner(page).most_attributes(); }

}  // namespace html
