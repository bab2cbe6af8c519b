#pragma once
// A book's chapter records, held compactly: a long book has a hundred
// thousand of them, and they stay in memory for the whole download.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace site {

struct Chapter {
  int index;  // counted from 0 in the order of the book page's links
  std::string name;
  std::string url;  // absolute
};

class ChapterList {
 public:
  // Appends the next chapter: its name and its site-relative path.
  void add(std::string_view name, std::string_view path);
  std::size_t size() const { return ends_.size() / 2; }
  // The record of the chapter at this index, its URL the site's address and the path.
  Chapter operator[](std::size_t index) const;

 private:
  std::string text_;                // each chapter's name and path, back to back
  std::vector<std::uint32_t> ends_;  // where each name and each path ends in text_
};

}  // namespace site
