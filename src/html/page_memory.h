#pragma once
#include <cstddef>

#include "runtime/arena.h"

namespace html {

// What one page may take of its thread's page memory while it is read: its
// parser's buffers and the parts of its tree a reader keeps. A real chapter
// page, read as the chapter reader reads it, takes well under 1 MB.
inline constexpr std::size_t page_memory_megabytes = 8;

// Memory for the pages one thread parses one after another. While a Scope is
// open, libxml2 takes this thread's allocations from the arena; what the
// parse gives back is used again, and the Scope's end gives all of it back at
// once. A page that needs more than page_memory_megabytes is refused as it is
// read. The trees parsed in a Scope must be gone before it ends. Other
// threads, and this one outside a Scope, allocate from the heap as usual.
class PageMemory {
 public:
  PageMemory();

  class Scope {
   public:
    explicit Scope(PageMemory& memory);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    arena::Use use_;
  };

 private:
  arena::Arena arena_;
};

}  // namespace html
