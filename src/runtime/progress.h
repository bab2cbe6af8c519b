#pragma once
// How far a long step has come: its workers count, the console side reads
// the counts while they run and shows them to the reader.
#include <atomic>
#include <cstddef>

struct Progress {
  std::atomic<std::size_t> total{0};
  std::atomic<std::size_t> done{0};    // items handled, the failed ones included
  std::atomic<std::size_t> failed{0};
};
