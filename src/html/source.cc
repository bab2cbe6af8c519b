/*
 * Hands out a text in pieces, keeping the unread rest in the closure, so a copied source continues
 * independently.
 */
#include "html/source.h"

#include <algorithm>
#include <cstring>

namespace html {

Source text_source(std::string_view text) {
  return [rest = text](char* buffer, std::size_t size) mutable {
    const std::size_t count = std::min(rest.size(), size);
    std::memcpy(buffer, rest.data(), count);
    rest.remove_prefix(count);
    return count;
  };
}

}  // namespace html
