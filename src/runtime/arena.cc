#include "runtime/arena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Under AddressSanitizer the free room of an arena is poisoned, so that a
// read or write past a block, or into a block after reset(), is reported as
// it would be for the heap.
#if defined(__SANITIZE_ADDRESS__)
#define ARENA_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_POISONS 1
#endif
#endif
#ifdef ARENA_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace arena {
namespace {

void poison(const void* start, std::size_t size) noexcept {
#ifdef ARENA_POISONS
  ASAN_POISON_MEMORY_REGION(start, size);
#else
  (void)start, (void)size;
#endif
}

void unpoison(const void* start, std::size_t size) noexcept {
#ifdef ARENA_POISONS
  ASAN_UNPOISON_MEMORY_REGION(start, size);
#else
  (void)start, (void)size;
#endif
}

// Each block is preceded by its size, so that it can be moved when it grows.
// Blocks are aligned for any pointer or number the page work stores.
constexpr std::size_t alignment = std::max(alignof(double), alignof(void*));
constexpr std::size_t header = std::max(sizeof(std::size_t), alignment);
constexpr std::size_t first_chunk = 512 * 1024;
// What reset() keeps at most: a page far larger than usual does not hold its
// memory once it is done.
constexpr std::size_t most_kept = 4 * 1024 * 1024;

std::size_t rounded(std::size_t size) { return (size + alignment - 1) / alignment * alignment; }

std::size_t block_size(const void* block) {
  const char* head = static_cast<const char*>(block) - header;
  unpoison(head, sizeof(std::size_t));
  std::size_t size;
  std::memcpy(&size, head, sizeof size);
  poison(head, sizeof(std::size_t));
  return size;
}

void set_block_size(void* block, std::size_t size) {
  char* head = static_cast<char*>(block) - header;
  unpoison(head, sizeof size);
  std::memcpy(head, &size, sizeof size);
  poison(head, sizeof size);
}

thread_local Arena* current_arena = nullptr;

}  // namespace

Arena::~Arena() {
  for (const Chunk& chunk : chunks_) {
    unpoison(chunk.start, chunk.size);
    std::free(chunk.start);
  }
}

bool Arena::grow(std::size_t at_least) noexcept {
  const std::size_t size = std::max({first_chunk, at_least, chunks_.empty() ? 0 : chunks_.back().size * 2});
  try {
    chunks_.reserve(chunks_.size() + 1);
  } catch (...) {
    return false;
  }
  char* start = static_cast<char*>(std::malloc(size));
  if (start == nullptr) return false;
  poison(start, size);
  chunks_.push_back({start, size});
  next_ = start;
  end_ = start + size;
  return true;
}

void* Arena::allocate(std::size_t size) noexcept {
  if (size > SIZE_MAX / 2) return nullptr;
  const std::size_t needed = header + rounded(std::max<std::size_t>(size, 1));
  if (static_cast<std::size_t>(end_ - next_) < needed && !grow(needed)) return nullptr;
  char* block = next_ + header;
  next_ += needed;
  set_block_size(block, size);
  unpoison(block, size);
  latest_ = block;
  return block;
}

void* Arena::reallocate(void* block, std::size_t size) noexcept {
  const std::size_t old_size = block_size(block);
  char* start = static_cast<char*>(block);
  if (start == latest_ && size <= SIZE_MAX / 2 &&
      rounded(std::max<std::size_t>(size, 1)) <= static_cast<std::size_t>(end_ - start)) {
    next_ = start + rounded(std::max<std::size_t>(size, 1));
    set_block_size(block, size);
    unpoison(start, size);
    if (size < old_size) poison(start + size, old_size - size);
    return block;
  }
  void* moved = allocate(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(old_size, size));
  poison(block, old_size);
  return moved;
}

void Arena::release(void* block) noexcept {
  // The latest block's room is used again; any other stays used until
  // reset(). libxml2 may free a pointer into a block, which must do nothing.
  if (block != latest_) return;
  poison(latest_, static_cast<std::size_t>(next_ - latest_));
  next_ = latest_ - header;
  latest_ = nullptr;
}

bool Arena::owns(const void* block) const noexcept {
  const char* at = static_cast<const char*>(block);
  return std::any_of(chunks_.begin(), chunks_.end(),
                     [at](const Chunk& chunk) { return at >= chunk.start && at < chunk.start + chunk.size; });
}

void Arena::reset() noexcept {
  // A round that needed several chunks leaves one as large as all of them,
  // so that the next round of the same size fits in it.
  std::size_t total = 0;
  for (const Chunk& chunk : chunks_) total += chunk.size;
  if (chunks_.size() > 1 || total > most_kept) {
    for (const Chunk& chunk : chunks_) {
      unpoison(chunk.start, chunk.size);
      std::free(chunk.start);
    }
    chunks_.clear();
    next_ = end_ = nullptr;
    if (total <= most_kept) grow(total);
  } else if (!chunks_.empty()) {
    poison(chunks_.front().start, chunks_.front().size);
    next_ = chunks_.front().start;
  }
  latest_ = nullptr;
}

Arena* current() noexcept { return current_arena; }

Use::Use(Arena& arena) noexcept : arena_(arena), before_(current_arena) { current_arena = &arena; }

Use::~Use() {
  current_arena = before_;
  arena_.reset();
}

}  // namespace arena
