#pragma once
#include "runtime/arena.h"

namespace html {

// Memory for the pages one thread parses one after another. While a Scope is
// open, libxml2 takes this thread's allocations from the arena and frees
// nothing; the Scope's end gives all of it back at once. The trees parsed in
// a Scope must be gone before it ends. Other threads, and this one outside a
// Scope, allocate from the heap as usual.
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
