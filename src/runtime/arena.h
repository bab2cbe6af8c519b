#pragma once
// A bump allocator for work that is thrown away all at once: memory is handed
// out from a few large chunks, a small block given back is used again for the
// next one of its size, and reset() makes all of it free again while keeping
// the chunks for the next round. One arena belongs to one thread at a time; it
// takes no lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace arena {

class Arena {
 public:
  // `budget`: how many bytes the blocks in use may take before over_budget()
  // says so. Allocations go on succeeding past it: the arena's user decides
  // where its work can stop.
  explicit Arena(std::size_t budget = SIZE_MAX) : budget_(budget) {}
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Memory for `size` bytes, aligned for any pointer or number; nullptr when the system has none.
  void* allocate(std::size_t size) noexcept;
  // Moves a block of this arena to room for `size` bytes, in place when it is
  // the latest block; nullptr (the block untouched) when no room is left.
  void* reallocate(void* block, std::size_t size) noexcept;
  // Gives a block of this arena back. A small block is used again for the next
  // allocation of its size, the latest block's room for any; a larger block
  // stays used until reset(). A pointer into a block gives nothing back.
  void release(void* block) noexcept;
  // Whether the block was handed out by this arena.
  bool owns(const void* block) const noexcept;
  // Every block handed out is free again; the first chunk is kept.
  void reset() noexcept;

  // The bytes of the blocks handed out and not given back, their headers included.
  std::size_t in_use() const noexcept { return in_use_; }
  std::size_t budget() const noexcept { return budget_; }
  bool over_budget() const noexcept { return in_use_ > budget_; }

  // The largest block that is used again once given back.
  static constexpr std::size_t largest_small_block = 256;

 private:
  struct Chunk {
    char* start;
    std::size_t size;
    std::uint64_t* block_starts;  // one bit for each place a block can start
  };
  bool grow(std::size_t at_least) noexcept;
  Chunk* chunk_of(const void* block) noexcept;
  void mark_start(Chunk& chunk, const char* block, bool starts) noexcept;
  bool is_start(const Chunk& chunk, const char* block) const noexcept;
  void* reuse(std::size_t size) noexcept;
  void give_back(Chunk& chunk, char* block) noexcept;

  std::vector<Chunk> chunks_;
  char* next_ = nullptr;  // free room in the latest chunk
  char* end_ = nullptr;
  char* latest_ = nullptr;  // the latest block, which can grow in place
  // Small blocks given back, one list for each rounded size.
  std::array<void*, largest_small_block / sizeof(void*) + 1> free_{};
  std::size_t in_use_ = 0;
  std::size_t budget_;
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
