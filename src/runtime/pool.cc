#include "runtime/pool.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pool {

unsigned worker_count() {
  unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

void run_all(std::size_t count, unsigned workers, const std::function<void(unsigned, std::size_t)>& operation) {
  // Every thread is started before the first item goes out; each then takes
  // the next unhandled item until none is left. The start waits on a condition
  // variable: std::atomic::wait can lose a wake-up where there is no futex.
  std::mutex lock;
  std::condition_variable started;
  bool go = false;
  std::atomic<std::size_t> next{0};
  std::exception_ptr first_failure;  // under the lock
  auto work = [&](unsigned worker) {
    {
      std::unique_lock guard(lock);
      started.wait(guard, [&] { return go; });
    }
    try {
      for (std::size_t item = next.fetch_add(1); item < count; item = next.fetch_add(1)) operation(worker, item);
    } catch (...) {
      next.store(count);  // the items not handed out yet stay so
      std::lock_guard guard(lock);
      if (!first_failure) first_failure = std::current_exception();
    }
  };
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  try {
    for (unsigned worker = 0; worker < workers; ++worker) threads.emplace_back(work, worker);
  } catch (...) {
    // The system gave fewer threads than asked for, or no memory for more: go
    // on with those it gave, which wait for the start.
  }
  {
    std::lock_guard guard(lock);
    go = true;
  }
  started.notify_all();
  if (threads.empty()) work(0);
  threads.clear();  // joins them
  if (first_failure) std::rethrow_exception(first_failure);
}

}  // namespace pool
