#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/disk.h"

namespace files {

// A new version of a file, built beside it and put in its place in one step:
// whatever ends the program, even a power cut, the file holds either its old
// bytes or every byte of the new version. The new version starts as a copy of
// the old file, so writing appends. Failures name the file being replaced.
class Replacement {
 public:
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
  // own name fits. One left by a program that was killed is simply removed.
  static std::string building_name(const std::string& path);

 private:
  void discard() noexcept;

  Disk& disk_;
  std::string path_;
  std::string building_;
  std::unique_ptr<WritableFile> file_;
  std::uintmax_t kept_bytes_ = 0;
  bool committed_ = false;
};

}  // namespace files
