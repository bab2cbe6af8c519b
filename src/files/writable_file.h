#pragma once
#include <string_view>

namespace files {

// A file that text is appended to. Each "\n" of the text is written as the
// platform's line end, but one that follows a CR stays as it is: a CR LF of
// the text is one line end on every platform. Every call throws Failure
// naming the file.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual void write(std::string_view text) = 0;
  // Waits until the disk holds every byte written so far.
  virtual void sync() = 0;
  // Reports what closing by the destructor would have to swallow.
  virtual void close() = 0;
};

}  // namespace files
