#include "runtime/last_words.h"

#include <atomic>

namespace last_words {
namespace {

// Read in a signal handler, so it must be lock-free.
constinit std::atomic<Words> current{nullptr};
static_assert(std::atomic<Words>::is_always_lock_free);

}  // namespace

void set(Words words) { current.store(words); }

void say() {
  if (const Words words = current.load()) words();
}

}  // namespace last_words
