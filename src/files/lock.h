#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace files {

// A lock that one program at a time holds on a name, through the file `path`;
// the system drops it when the program ends, however it ends.
class Lock {
 public:
  // Nothing when another program holds it. Throws Failure naming the path.
  static std::optional<Lock> try_take(const std::string& path);
  Lock(Lock&& other) noexcept;
  Lock& operator=(Lock&& other) noexcept;
  ~Lock();

 private:
  Lock(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  std::string path_;
  std::intptr_t handle_;  // -1 once given away
};

}  // namespace files
