/*
 * Packs all names and paths into one string and finds them again by their end offsets, two for
 * each chapter.
 */
#include "site/chapter_list.h"

#include <limits>
#include <stdexcept>

#include "site/site.h"

namespace site {

void ChapterList::add(std::string_view name, std::string_view path) {
  // Checked before anything is appended, so a refused chapter leaves the list unchanged and each
  // end fits 32 bits.
  if (text_.size() + name.size() + path.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("chapter list too long");
  text_ += name;
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  text_ += path;
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

Chapter ChapterList::operator[](std::size_t index) const {
  // Chapter 1 starts at ends_[1], where chapter 0's path ended; its name ends at ends_[2], its
  // path at ends_[3]. The index must be below size().
  const std::size_t start = index == 0 ? 0 : ends_[2 * index - 1];
  const std::size_t name_end = ends_[2 * index];
  const std::string_view text = text_;
  return {static_cast<int>(index), std::string(text.substr(start, name_end - start)),
          url + std::string(text.substr(name_end, ends_[2 * index + 1] - name_end))};
}

}  // namespace site
