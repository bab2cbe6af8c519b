/*
 * Keeps the handle from native::take_lock until native::drop_lock has it back, once: a move leaves
 * -1 behind, which the destructor skips.
 */
#include "files/lock.h"

#include <utility>

#include "files/files_native.h"

namespace files {

std::optional<Lock> Lock::try_take(const std::string& path) {
  const std::optional<std::intptr_t> handle = native::take_lock(path);
  if (!handle) return std::nullopt;
  return Lock(path, *handle);
}

Lock::Lock(Lock&& other) noexcept : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

Lock& Lock::operator=(Lock&& other) noexcept {
  if (this != &other) {
    // The lock held so far goes first, while path_ and handle_ still name it.
    if (handle_ != -1) native::drop_lock(path_, handle_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Lock::~Lock() {
  if (handle_ != -1) native::drop_lock(path_, handle_);
}

}  // namespace files
