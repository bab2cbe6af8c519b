#include "runtime/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

TEST(Arena, OnlyTheLatestBlockIsGivenBackBeforeReset) {
  arena::Arena arena;
  void* kept = arena.allocate(100);
  void* latest = arena.allocate(100);
  arena.release(latest);
  EXPECT_EQ(arena.allocate(100), latest);
  arena.release(kept);  // not the latest: stays used
  EXPECT_NE(arena.allocate(100), kept);
}

}  // namespace
