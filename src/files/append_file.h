#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "files/writable_file.h"

namespace files {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, CloseFile>;

// A text file opened for appending, created when missing. Text is collected
// and goes to the file a large piece at a time, so a file written once and
// closed gets exactly one write.
class AppendFile final : public WritableFile {
 public:
  explicit AppendFile(std::string path);
  // Takes over `file`, open for appending, as a file that stands in for
  // `shown`, which failures name, and that sync() is to make durable: its
  // text heads for the disk as it is written, so that sync() finds little
  // left to wait for.
  AppendFile(FileHandle file, std::string shown);
  ~AppendFile() override;  // writes what is still pending, as far as it can
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  void write(std::string_view text) override;
  void sync() override;
  void close() override;

 private:
  void flush();

  std::string path_;  // as failures name it
  FileHandle file_;
  std::string pending_;
  bool durable_ = false;
  bool after_cr_ = false;  // the last character of the text so far was a CR
};

}  // namespace files
