#include "runtime/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

TEST(Arena, BlocksKeepTheirBytesWhenTheyGrowInPlaceOrMove) {
  arena::Arena arena;
  const arena::Use use(arena);
  char* first = static_cast<char*>(arena.allocate(5));
  std::memcpy(first, "abcde", 5);
  char* grown = static_cast<char*>(arena.reallocate(first, 5000));  // the latest block grows where it is
  EXPECT_EQ(grown, first);
  char* other = static_cast<char*>(arena.allocate(3));
  std::memcpy(other, "xyz", 3);
  char* moved = static_cast<char*>(arena.reallocate(grown, 3'000'000));  // past the chunk: moved to a new one
  EXPECT_EQ(std::string(moved, 5), "abcde");
  EXPECT_EQ(std::string(other, 3), "xyz");
  for (const void* block : {static_cast<const void*>(moved), static_cast<const void*>(other)}) {
    EXPECT_TRUE(arena.owns(block));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(double), 0u);
  }
  int on_the_stack = 0;
  EXPECT_FALSE(arena.owns(&on_the_stack));
  EXPECT_EQ(arena::current(), &arena);
}

TEST(Arena, AUseMakesTheArenaCurrentAndResetsItAtItsEnd) {
  arena::Arena arena;
  EXPECT_EQ(arena::current(), nullptr);
  std::vector<void*> rounds;
  for (int round = 0; round < 3; ++round) {
    const arena::Use use(arena);
    EXPECT_EQ(arena::current(), &arena);
    // A round larger than the first chunk leaves one chunk that holds it all.
    void* block = nullptr;
    for (int i = 0; i < 1000; ++i) block = arena.allocate(1000);
    ASSERT_NE(block, nullptr);
    rounds.push_back(block);
  }
  EXPECT_EQ(arena::current(), nullptr);
  EXPECT_EQ(rounds[1], rounds[2]);  // the same room, used again
}

TEST(Arena, TheLatestBlocksRoomAndSmallBlocksOfTheSameSizeAreUsedAgain) {
  arena::Arena arena;
  void* first = arena.allocate(100);
  void* latest = arena.allocate(100);
  arena.release(latest);
  EXPECT_EQ(arena.allocate(100), latest);
  arena.release(first);  // not the latest: kept for the next block of its size
  EXPECT_NE(arena.allocate(200), first);
  EXPECT_EQ(arena.allocate(97), first);
  // A larger block stays used until the reset.
  void* large = arena.allocate(arena::Arena::largest_small_block + 1);
  arena.allocate(8);
  arena.release(large);
  EXPECT_NE(arena.allocate(arena::Arena::largest_small_block + 1), large);
}

// A page of many small nodes, each freed once the reader is done with it,
// takes the room of a few of them.
TEST(Arena, BlocksGivenBackOneByOneKeepItsUseFlat) {
  arena::Arena arena;
  std::deque<void*> live;
  for (int i = 0; i < 100'000; ++i) {
    live.push_back(arena.allocate(120));
    live.push_back(arena.allocate(16 + i % 40));
    while (live.size() > 10) {
      arena.release(live.front());
      live.pop_front();
    }
  }
  EXPECT_LT(arena.in_use(), 4096u);
}

TEST(Arena, APointerIntoABlockOrABlockGivenBackTwiceGivesNothingBack) {
  arena::Arena arena;
  char* block = static_cast<char*>(arena.allocate(64));
  arena.allocate(64);
  const std::size_t used = arena.in_use();
  arena.release(block + 8);
  EXPECT_EQ(arena.in_use(), used);
  EXPECT_NE(arena.allocate(56), block + 8);
  arena.release(block);
  arena.release(block);
  EXPECT_EQ(arena.allocate(64), block);
  EXPECT_NE(arena.allocate(64), block);  // given back once, handed out once
}

TEST(Arena, CountsWhatIsInUseAgainstItsBudget) {
  arena::Arena arena(10'000);
  const arena::Use use(arena);
  std::vector<void*> blocks;
  for (int i = 0; i < 80; ++i) blocks.push_back(arena.allocate(100));  // 112 bytes each, with the header
  EXPECT_FALSE(arena.over_budget());
  for (int i = 0; i < 10; ++i) blocks.push_back(arena.allocate(100));
  EXPECT_TRUE(arena.over_budget());  // the allocations still succeed
  EXPECT_NE(blocks.back(), nullptr);
  for (int i = 0; i < 50; ++i) arena.release(blocks[i]);
  EXPECT_FALSE(arena.over_budget());
  void* grown = arena.reallocate(blocks.back(), 20'000);
  EXPECT_NE(grown, nullptr);
  EXPECT_TRUE(arena.over_budget());
  arena.reset();
  EXPECT_EQ(arena.in_use(), 0u);
}

}  // namespace
