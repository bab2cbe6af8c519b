#include "platform/pool.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace pool {

unsigned worker_count() {
  unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

void run_all(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& operation) {
  std::atomic<std::size_t> next{0};
  // Every thread is started before the first item goes out; each then takes
  // the next unhandled item until none is left.
  std::atomic<bool> go{false};
  auto work = [&] {
    go.wait(false);
    for (std::size_t item = next.fetch_add(1); item < count; item = next.fetch_add(1)) operation(item);
  };
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  try {
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The system gave fewer threads than asked for: go on with those it gave.
  }
  go.store(true);
  go.notify_all();
  if (threads.empty()) work();
}  // the jthreads join here

}  // namespace pool
