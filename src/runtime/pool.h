#pragma once
// A pool of worker threads that runs one operation for every item of a list.
#include <cstddef>
#include <functional>

namespace pool {

// One per logical processor, or one when the count is unknown.
unsigned worker_count();

// Starts `workers` threads, then hands out the indices 0 to count - 1, each
// exactly once, and returns when every one has been handled and every thread
// has ended. The operation gets the number of the worker that runs it (below
// `workers`, one thread's for good) and the index. When it throws, no more
// indices are handed out, and once every thread has ended the first
// exception thrown is thrown again here.
void run_all(std::size_t count, unsigned workers, const std::function<void(unsigned, std::size_t)>& operation);

}  // namespace pool
