#include "runtime/pool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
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
  auto work = [&](unsigned worker) {
    {
      std::unique_lock guard(lock);
      started.wait(guard, [&] { return go; });
    }
    for (std::size_t item = next.fetch_add(1); item < count; item = next.fetch_add(1)) operation(worker, item);
  };
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  try {
    for (unsigned worker = 0; worker < workers; ++worker) threads.emplace_back(work, worker);
  } catch (const std::system_error&) {
    // The system gave fewer threads than asked for: go on with those it gave.
  }
  {
    std::lock_guard guard(lock);
    go = true;
  }
  started.notify_all();
  if (threads.empty()) work(0);
}  // the jthreads join here

}  // namespace pool
