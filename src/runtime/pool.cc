#include "runtime/pool.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pool {
namespace {

// How many of a run_all's workers are still at work.
struct Running {
  std::mutex lock;
  std::condition_variable none;
  std::size_t count = 0;  // under the lock

  void finished(std::size_t workers) {
    std::lock_guard guard(lock);
    count -= workers;
    if (count == 0) none.notify_all();
  }
};

// Threads kept from one run_all to the next, each waiting for its next
// worker to run: a thread started and ended for every batch of a merge costs
// the system more than the batch does (every end of a thread has each
// processor drop its view of the program's memory). They are kept for the
// program's life and hold nothing between workers.
class KeptThreads {
 public:
  // Has each worker run on a thread of its own, an idle one or a new one, and
  // gives how many got one: the first ones. Each that ran says so to
  // `running` once its thread is idle again. Workers must not throw.
  std::size_t start(const std::vector<std::function<void()>>& workers, Running& running) {
    std::lock_guard guard(lock_);
    std::size_t given = 0;
    for (; given < workers.size(); ++given) {
      if (idle_.empty() && !add_thread()) break;
      Thread* const thread = idle_.back();
      idle_.pop_back();
      thread->worker = workers[given];
      thread->running = &running;
      thread->wake.notify_one();
    }
    return given;
  }

 private:
  struct Thread {
    std::condition_variable wake;
    std::function<void()> worker;  // under the lock, with the count it reports to
    Running* running = nullptr;
  };

  // Under the lock: one more idle thread, unless the system gives none.
  bool add_thread() {
    auto* const thread = new Thread;
    try {
      std::thread(&KeptThreads::serve, this, thread).detach();
    } catch (const std::system_error&) {
      delete thread;
      return false;
    }
    idle_.push_back(thread);
    return true;
  }

  [[noreturn]] void serve(Thread* thread) {
    for (;;) {
      std::function<void()> worker;
      Running* running;
      {
        std::unique_lock guard(lock_);
        thread->wake.wait(guard, [&] { return static_cast<bool>(thread->worker); });
        worker = std::move(thread->worker);
        thread->worker = nullptr;
        running = thread->running;
      }
      worker();
      worker = nullptr;
      {
        std::lock_guard guard(lock_);
        idle_.push_back(thread);
      }
      running->finished(1);  // the last look at the run_all's state
    }
  }

  std::mutex lock_;
  std::vector<Thread*> idle_;
};

KeptThreads& kept_threads() {
  static KeptThreads* const threads = new KeptThreads;  // never destroyed: its threads outlive every static
  return *threads;
}

}  // namespace

unsigned worker_count() {
  unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

void run_all(std::size_t count, unsigned workers, const std::function<void(unsigned, std::size_t)>& operation) {
  // Every worker has its thread before the first item goes out; each then
  // takes the next unhandled item until none is left. The start waits on a
  // condition variable: std::atomic::wait can lose a wake-up where there is
  // no futex.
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
  std::vector<std::function<void()>> jobs;
  for (unsigned worker = 0; worker < workers; ++worker) jobs.emplace_back([&work, worker] { work(worker); });
  Running running;
  running.count = jobs.size();
  // The system may give fewer threads than asked for: the workers that got
  // one go on, and wait for the start.
  const std::size_t given = kept_threads().start(jobs, running);
  running.finished(jobs.size() - given);
  {
    std::lock_guard guard(lock);
    go = true;
  }
  started.notify_all();
  if (given == 0) work(0);
  std::unique_lock guard(running.lock);
  running.none.wait(guard, [&] { return running.count == 0; });
  if (first_failure) std::rethrow_exception(first_failure);
}

}  // namespace pool
