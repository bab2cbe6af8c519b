#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/disk.h"
#include "files/lock.h"
#include "runtime/failure.h"

namespace files {

// A new version of a file, built beside it and put in its place in one step:
// whatever ends the program, even a power cut, the file holds either its old
// bytes or every byte of the new version. The new version starts as a copy of
// the old file, so writing appends. One program at a time replaces a file:
// the replacement holds a lock beside it while it lives. Failures name the
// file being replaced.
class Replacement {
 public:
  // Thrown, touching nothing, when another program is replacing the file.
  struct Busy : Failure {
    using Failure::Failure;
  };

  Replacement(Disk& disk, const std::string& path);
  ~Replacement();  // unless committed, the new version is thrown away
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  void write(std::string_view text) { file_->write(text); }
  void commit();
  // The bytes of the old file that the new version starts with: its size
  // when the copy began, 0 when there was none.
  std::uintmax_t kept_bytes() const { return kept_bytes_; }

  // Where the new version of `path` is built: beside it, under a hidden name
  // of fixed length (hidden_name with ".tm"), which fits wherever the file's
  // own name fits. One left by a program that was killed is simply removed:
  // under the lock, no other program's is.
  static std::string building_name(const std::string& path);

 private:
  void discard() noexcept;

  Lock lock_;  // the first made and the last to go
  Disk& disk_;
  std::string path_;
  std::string building_;
  std::unique_ptr<WritableFile> file_;
  std::uintmax_t kept_bytes_ = 0;
  bool committed_ = false;
};

}  // namespace files
