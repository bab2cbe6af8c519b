#pragma once
// A bump allocator for work that is thrown away all at once: memory is handed
// out from a few large chunks, freeing a block costs next to nothing, and reset()
// makes all of it free again while keeping the chunks for the next round.
// One arena belongs to one thread at a time; it takes no lock.
#include <cstddef>
#include <memory>
#include <vector>

namespace arena {

class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Memory for `size` bytes, aligned for any pointer or number; nullptr when the system has none.
  void* allocate(std::size_t size) noexcept;
  // Moves a block of this arena to room for `size` bytes, in place when it is
  // the latest block; nullptr (the block untouched) when no room is left.
  void* reallocate(void* block, std::size_t size) noexcept;
  // Gives a block of this arena back; only the latest one's room is used again before reset().
  void release(void* block) noexcept;
  // Whether the block was handed out by this arena.
  bool owns(const void* block) const noexcept;
  // Every block handed out is free again; the first chunk is kept.
  void reset() noexcept;

 private:
  struct Chunk {
    char* start;
    std::size_t size;
  };
  bool grow(std::size_t at_least) noexcept;

  std::vector<Chunk> chunks_;
  char* next_ = nullptr;  // free room in the latest chunk
  char* end_ = nullptr;
  char* latest_ = nullptr;  // the latest block, which can grow in place
};

// The arena this thread allocates from now, or nullptr.
Arena* current() noexcept;

// Makes the arena the thread's current one for its lifetime, then resets it
// and brings back the one current before.
class Use {
 public:
  explicit Use(Arena& arena) noexcept;
  ~Use();
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  Arena& arena_;
  Arena* before_;
};

}  // namespace arena
