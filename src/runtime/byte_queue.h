#pragma once
// Bytes that come in at one end and are taken at the other, in one string:
// what was taken goes once it is the larger part, so that the string never
// holds much more than what waits.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class ByteQueue {
 public:
  std::size_t size() const { return bytes_.size() - taken_; }

  void append(std::string_view more) { bytes_.append(more); }
  // The string to append to, for writers that append to a string themselves.
  std::string& back() { return bytes_; }

  // Moves up to `size` of the first bytes into the buffer; gives their number.
  std::size_t take(char* buffer, std::size_t size) {
    const std::size_t count = std::min(size, this->size());
    std::memcpy(buffer, bytes_.data() + taken_, count);
    taken_ += count;
    if (taken_ > bytes_.size() / 2) {
      bytes_.erase(0, taken_);
      taken_ = 0;
    }
    return count;
  }

  void clear() {
    bytes_.clear();
    taken_ = 0;
  }

 private:
  std::string bytes_;  // waiting from taken_ on
  std::size_t taken_ = 0;
};
