#include "web/content_coding.h"

#include <zlib.h>

#include <new>
#include <string>
#include <string_view>

#include "runtime/failure.h"
#include "web/http.h"

namespace http {
namespace {

enum class Coding { gzip, deflate };

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view word) {
  const std::size_t first = word.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return word.substr(first, word.find_last_not_of(" \t") - first + 1);
}

// The codings in the order the server applied them; identity and empty entries are none.
std::vector<Coding> codings_of(std::string_view list) {
  std::vector<Coding> codings;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view word = trimmed(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (word.empty() || same_word(word, "identity")) continue;
    if (same_word(word, "gzip") || same_word(word, "x-gzip")) {
      codings.push_back(Coding::gzip);
    } else if (same_word(word, "deflate")) {
      codings.push_back(Coding::deflate);
    } else {
      throw Failure("页面的内容编码 " + std::string(word.substr(0, 40)) + " 无法解码");
    }
    if (codings.size() > max_codings) {
      throw Failure("页面的内容编码多于 " + std::to_string(max_codings) + " 层,不予解码");
    }
  }
  return codings;
}

}  // namespace

// Whether a "deflate" body starts with zlib's wrapper, as HTTP has it, or is
// a bare deflate stream, as some servers send it: zlib's two-byte header
// names the deflate method and is a multiple of 31.
bool zlib_wrapped(const unsigned char* start, std::size_t size) {
  return size >= 2 && (start[0] & 0x0F) == Z_DEFLATED && (start[0] << 8 | start[1]) % 31 == 0;
}

// One coding undone with zlib, pulling the coded bytes from the layer below.
class Decoding::Layer {
 public:
  Layer(Coding coding, Pull coded) : coding_(coding), coded_(std::move(coded)) {}
  ~Layer() {
    if (started_) inflateEnd(&stream_);
  }
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  std::size_t read(char* buffer, std::size_t size) {
    if (broken_) fail();
    if (!started_) start();
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out == size && !ended_) {
      if (stream_.avail_in == 0 && !coded_ended_) fill(0);
      // Even without more input, zlib may hold decoded bytes that did not fit before.
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended_ = true;  // what follows the stream is ignored
      } else if (result == Z_BUF_ERROR) {
        ended_ = coded_ended_;  // nothing more can come out: a stream cut short ends here
      } else if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
      } else if (result != Z_OK) {
        // What decoded before the fault goes first: the layer above may
        // have all it needs, and then the fault never matters.
        broken_ = true;
        if (stream_.avail_out == size) fail();
        break;
      }
    }
    const std::size_t given = size - stream_.avail_out;
    if (given > max_page_bytes - total_) throw Failure(page_too_large);
    total_ += given;
    return given;
  }

 private:
  [[noreturn]] void fail() const {
    throw Failure(coding_ == Coding::gzip ? "页面的 gzip 编码有误,无法解码" : "页面的 deflate 编码有误,无法解码");
  }

  // The stream's first two bytes tell a bare deflate stream from a wrapped
  // one; a gzip body may come with either of zlib's wrappers, which zlib
  // tells apart itself (32 more window bits).
  void start() {
    started_ = true;
    while (stream_.avail_in < 2 && fill(stream_.avail_in)) {
    }
    const bool bare = coding_ == Coding::deflate && !zlib_wrapped(input_, stream_.avail_in);
    const int window_bits = coding_ == Coding::gzip ? MAX_WBITS + 32 : bare ? -MAX_WBITS : MAX_WBITS;
    if (inflateInit2(&stream_, window_bits) != Z_OK) {
      started_ = false;
      throw std::bad_alloc();
    }
  }

  // More coded bytes after the `kept` ones at the start of the input; false
  // once they have ended.
  bool fill(std::size_t kept) {
    const std::size_t got = coded_(reinterpret_cast<char*>(input_) + kept, sizeof input_ - kept);
    if (got == 0) {
      coded_ended_ = true;
      return false;
    }
    stream_.next_in = input_;
    stream_.avail_in = static_cast<uInt>(kept + got);
    return true;
  }

  const Coding coding_;
  Pull coded_;
  z_stream stream_{};
  bool started_ = false;
  bool coded_ended_ = false;
  bool ended_ = false;
  bool broken_ = false;  // the stream has a fault after what it gave
  std::size_t total_ = 0;
  unsigned char input_[16 * 1024];
};

Decoding::Decoding(std::string_view codings, Pull raw) : raw_(std::move(raw)) {
  const std::vector<Coding> applied = codings_of(codings);
  // The coding applied last is undone first.
  for (auto coding = applied.rbegin(); coding != applied.rend(); ++coding) {
    Pull below = layers_.empty() ? raw_ : Pull([layer = layers_.back().get()](char* buffer, std::size_t size) {
      return layer->read(buffer, size);
    });
    layers_.push_back(std::make_unique<Layer>(*coding, std::move(below)));
  }
}

Decoding::~Decoding() = default;

std::size_t Decoding::read(char* buffer, std::size_t size) {
  return layers_.empty() ? raw_(buffer, size) : layers_.back()->read(buffer, size);
}

}  // namespace http
