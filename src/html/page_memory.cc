#include "html/page_memory.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "html/memory_hooks.h"
#include "runtime/arena.h"

namespace html {
namespace {

thread_local std::size_t failures = 0;

void* counted(void* block) noexcept {
  if (block == nullptr) ++failures;
  return block;
}

// libxml2's allocator: the thread's current arena, else the heap. A block
// from the heap stays on the heap even when it is freed or grown while an
// arena is current.
void* allocate(size_t size) noexcept {
  if (arena::Arena* arena = arena::current()) return counted(arena->allocate(size));
  return counted(std::malloc(size));
}

void release(void* block) noexcept {
  if (arena::Arena* arena = arena::current(); arena && arena->owns(block)) return arena->release(block);
  std::free(block);
}

void* reallocate(void* block, size_t size) noexcept {
  before_reallocate(block, size);
  arena::Arena* arena = arena::current();
  if (arena && block == nullptr) return counted(arena->allocate(size));
  if (arena && arena->owns(block)) return counted(arena->reallocate(block, size));
  return counted(std::realloc(block, size));
}

char* duplicate(const char* text) noexcept {
  const size_t size = std::strlen(text) + 1;
  void* copy = allocate(size);
  if (copy) std::memcpy(copy, text, size);
  return static_cast<char*>(copy);
}

}  // namespace

// The allocator goes in before libxml2 allocates anything of its own.
void init_libxml2() {
  static std::once_flag init;
  std::call_once(init, [] {
    xmlGcMemSetup(release, allocate, allocate, reallocate, duplicate);
    xmlInitParser();
  });
}

std::size_t failed_allocations() { return failures; }

bool in_current_arena(const void* block) {
  const arena::Arena* arena = arena::current();
  return arena && arena->owns(block);
}

// What libxml2 sets up for the whole process must not land in an arena.
PageMemory::PageMemory() : arena_(page_memory_megabytes << 20) { init_libxml2(); }

PageMemory::Scope::Scope(PageMemory& memory) : use_(memory.arena_) {}

PageMemory::Scope::~Scope() {
  // libxml2 keeps the thread's last parse error, with text from the arena.
  xmlResetLastError();
}

}  // namespace html
