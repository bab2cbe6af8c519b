#include "runtime/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace pool {
namespace {

TEST(Pool, HandsOutEveryIndexOnce) {
  std::vector<std::atomic<int>> handled(10'000);
  run_all(handled.size(), 8, [&](unsigned worker, std::size_t i) {
    EXPECT_LT(worker, 8u);
    handled[i].fetch_add(1);
  });
  for (const std::atomic<int>& count : handled) EXPECT_EQ(count.load(), 1);
}

// What an operation throws, of any type, reaches the caller once the threads
// have ended, and stops the hand-out: far fewer items than all are handled.
// Every other item takes a millisecond: a throw can take longer to reach the
// pool (unwinding under wine on a loaded machine) than the other workers
// would take for all the rest at full speed, but not the 16 s they need here.
TEST(Pool, WhatAnOperationThrowsReachesTheCaller) {
  constexpr std::size_t count = 100'000;
  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    std::atomic<std::size_t> handled{0};
    EXPECT_THROW(run_all(count, workers,
                         [&](unsigned, std::size_t i) {
                           handled.fetch_add(1);
                           if (i == 10) throw std::bad_alloc();
                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         }),
                 std::bad_alloc);
    EXPECT_LT(handled.load(), count / 2);
    EXPECT_THROW(run_all(count, workers, [](unsigned, std::size_t i) {
                   if (i == 3) throw 42;
                 }), int);
  }
}

}  // namespace
}  // namespace pool
