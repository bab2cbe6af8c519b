#include "files/append_file.h"

#include <utility>

#include "files/files.h"
#include "files/files_native.h"

namespace files {

using native::last_error;

// Past this much pending text a write goes to the file.
constexpr size_t flush_size = 1 << 20;

AppendFile::AppendFile(std::string path) : path_(std::move(path)), file_(native::open(path_, "ab")) {
  if (!file_) fail("无法打开文件", path_, last_error());
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);  // the pending text is the buffer
}

AppendFile::AppendFile(FileHandle file, std::string shown)
    : path_(std::move(shown)), file_(std::move(file)), durable_(true) {
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

AppendFile::~AppendFile() {
  if (!file_) return;
  std::fwrite(pending_.data(), 1, pending_.size(), file_.get());
}

void AppendFile::write(std::string_view text) {
  if constexpr (line_end == "\n") {
    pending_ += text;
  } else {
    // The line end is CR LF. A line feed that follows a CR already ends its
    // line so: a CR LF of the text stays one line end, not CR CR LF.
    for (const char c : text) {
      if (c == '\n' && !after_cr_) pending_ += '\r';
      pending_ += c;
      after_cr_ = c == '\r';
    }
  }
  if (pending_.size() >= flush_size) flush();
}

void AppendFile::flush() {
  const bool written = std::fwrite(pending_.data(), 1, pending_.size(), file_.get()) == pending_.size();
  pending_.clear();  // a failed piece is not tried again
  if (!written) fail("无法写入文件", path_, last_error());
  if (durable_) native::start_writing_out(file_.get());
}

void AppendFile::close() {
  flush();
  if (std::fclose(file_.release()) != 0) fail("无法写入文件", path_, last_error());
}

void AppendFile::sync() {
  flush();
  native::sync(file_.get(), path_);
}

}  // namespace files
