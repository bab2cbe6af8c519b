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
constexpr std::size_t bits_per_word = 64;

std::size_t rounded(std::size_t size) { return (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment; }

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

// A block on a list of given-back blocks holds the next one where its bytes were.
void* next_given_back(void* block) {
  unpoison(block, sizeof(void*));
  void* next;
  std::memcpy(&next, block, sizeof next);
  poison(block, sizeof(void*));
  return next;
}

void set_next_given_back(void* block, void* next) {
  unpoison(block, sizeof(void*));
  std::memcpy(block, &next, sizeof next);
  poison(block, sizeof(void*));
}

thread_local Arena* current_arena = nullptr;

}  // namespace

Arena::~Arena() {
  for (const Chunk& chunk : chunks_) {
    unpoison(chunk.start, chunk.size);
    std::free(chunk.start);
    std::free(chunk.block_starts);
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
  auto* starts = static_cast<std::uint64_t*>(std::calloc(size / alignment / bits_per_word + 1, sizeof(std::uint64_t)));
  if (start == nullptr || starts == nullptr) {
    std::free(start);
    std::free(starts);
    return false;
  }
  poison(start, size);
  chunks_.push_back({start, size, starts});
  next_ = start;
  end_ = start + size;
  return true;
}

Arena::Chunk* Arena::chunk_of(const void* block) noexcept {
  const char* at = static_cast<const char*>(block);
  // The latest chunk holds the most blocks and the most recent.
  for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk) {
    if (at >= chunk->start && at < chunk->start + chunk->size) return &*chunk;
  }
  return nullptr;
}

void Arena::mark_start(Chunk& chunk, const char* block, bool starts) noexcept {
  const std::size_t place = static_cast<std::size_t>(block - chunk.start) / alignment;
  const std::uint64_t bit = std::uint64_t{1} << (place % bits_per_word);
  std::uint64_t& word = chunk.block_starts[place / bits_per_word];
  word = starts ? word | bit : word & ~bit;
}

bool Arena::is_start(const Chunk& chunk, const char* block) const noexcept {
  const std::size_t offset = static_cast<std::size_t>(block - chunk.start);
  if (offset % alignment != 0) return false;
  const std::size_t place = offset / alignment;
  return (chunk.block_starts[place / bits_per_word] >> (place % bits_per_word) & 1) != 0;
}

void* Arena::reuse(std::size_t size) noexcept {
  void*& head = free_[rounded(size) / alignment];
  if (head == nullptr) return nullptr;
  char* block = static_cast<char*>(head);
  head = next_given_back(block);
  set_block_size(block, size);
  unpoison(block, size);
  mark_start(*chunk_of(block), block, true);
  in_use_ += header + rounded(size);
  return block;
}

void* Arena::allocate(std::size_t size) noexcept {
  if (size > SIZE_MAX / 2) return nullptr;
  if (rounded(size) <= largest_small_block) {
    if (void* block = reuse(size)) return block;
  }
  const std::size_t needed = header + rounded(size);
  if (static_cast<std::size_t>(end_ - next_) < needed && !grow(needed)) return nullptr;
  char* block = next_ + header;
  next_ += needed;
  set_block_size(block, size);
  unpoison(block, size);
  mark_start(chunks_.back(), block, true);
  latest_ = block;
  in_use_ += needed;
  return block;
}

void* Arena::reallocate(void* block, std::size_t size) noexcept {
  const std::size_t old_size = block_size(block);
  char* start = static_cast<char*>(block);
  if (start == latest_ && size <= SIZE_MAX / 2 && rounded(size) <= static_cast<std::size_t>(end_ - start)) {
    next_ = start + rounded(size);
    in_use_ = in_use_ - rounded(old_size) + rounded(size);
    set_block_size(block, size);
    unpoison(start, size);
    if (size < old_size) poison(start + size, old_size - size);
    return block;
  }
  void* moved = allocate(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(old_size, size));
  release(block);
  return moved;
}

void Arena::give_back(Chunk& chunk, char* block) noexcept {
  const std::size_t room = rounded(block_size(block));
  mark_start(chunk, block, false);
  poison(block, room);
  in_use_ -= header + room;
  if (block == latest_) {
    next_ = latest_ - header;
    latest_ = nullptr;
    return;
  }
  void*& head = free_[room / alignment];
  set_next_given_back(block, head);
  head = block;
}

void Arena::release(void* block) noexcept {
  // libxml2 may free a pointer into a block, which must give nothing back.
  Chunk* chunk = chunk_of(block);
  char* start = static_cast<char*>(block);
  if (chunk == nullptr || !is_start(*chunk, start)) return;
  if (start != latest_ && rounded(block_size(block)) > largest_small_block) return;
  give_back(*chunk, start);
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
      std::free(chunk.block_starts);
    }
    chunks_.clear();
    next_ = end_ = nullptr;
    if (total <= most_kept) grow(total);
  } else if (!chunks_.empty()) {
    Chunk& chunk = chunks_.front();
    poison(chunk.start, chunk.size);
    const std::size_t used_words = static_cast<std::size_t>(next_ - chunk.start) / alignment / bits_per_word + 1;
    std::memset(chunk.block_starts, 0, used_words * sizeof(std::uint64_t));
    next_ = chunk.start;
  }
  latest_ = nullptr;
  free_.fill(nullptr);
  in_use_ = 0;
}

Arena* current() noexcept { return current_arena; }

Use::Use(Arena& arena) noexcept : arena_(arena), before_(current_arena) { current_arena = &arena; }

Use::~Use() {
  current_arena = before_;
  arena_.reset();
}

}  // namespace arena
