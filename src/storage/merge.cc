#include "storage/merge.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

#include "files/files.h"
#include "files/replacement.h"
#include "runtime/failure.h"
#include "runtime/pool.h"
#include "text/utf8.h"

namespace storage {
namespace {

bool is_chapter_file(std::string_view name) {
  constexpr std::string_view suffix = ".txt";
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
  name.remove_suffix(suffix.size());
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A chapter number as digits without leading zeros: shorter means smaller.
std::string_view significant_digits(std::string_view name) {
  name.remove_suffix(4);
  size_t first = name.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : name.substr(first);
}

auto sort_key(const std::string& name) {
  bool chapter = is_chapter_file(name);
  std::string_view digits = chapter ? significant_digits(name) : std::string_view();
  return std::make_tuple(!chapter, digits.size(), digits, std::string_view(name));
}

// One chapter file's text as it goes into the book file.
std::string book_text(files::Disk& disk, const std::string& path) {
  std::string text = disk.read_bytes(path);
  if (!utf8::is_valid(text)) throw Failure(path + " 不是有效的 UTF-8 文本");
  return unify_line_ends(std::move(text));
}

// Files are read and checked a batch at a time on several threads, and
// appended strictly in order; the first failure in that order stops the merge.
constexpr size_t batch_size = 256;

void copy_chapters(files::Disk& disk, const std::string& folder, const std::vector<std::string>& left_out,
                   files::Replacement& book, Progress& progress) {
  std::vector<std::string> listed = disk.list_names(folder);
  std::erase_if(listed, [&](const std::string& name) {
    return std::find(left_out.begin(), left_out.end(), name) != left_out.end();
  });
  const std::vector<std::string> names = merge_order(std::move(listed));
  progress.total = names.size();
  struct Prepared {
    std::string text;
    std::exception_ptr failure;  // whatever the reader threw
  };
  std::vector<Prepared> batch;
  for (size_t first = 0; first < names.size(); first += batch_size) {
    batch.assign(std::min(batch_size, names.size() - first), {});
    pool::run_all(batch.size(), pool::worker_count(), [&](unsigned, size_t i) {
      try {
        batch[i].text = book_text(disk, files::join(folder, names[first + i]));
      } catch (...) {
        batch[i].failure = std::current_exception();
      }
    });
    for (const Prepared& chapter : batch) {
      if (chapter.failure) std::rethrow_exception(chapter.failure);
      book.write(chapter.text);
      progress.done.fetch_add(1);
    }
  }
}

// The disk as the book's replacement uses it, noting how far the new book
// got: begun once its file is made, whole once it is put in the book file's place.
class BuildWatch final : public files::DiskWrapper {
 public:
  using DiskWrapper::DiskWrapper;

  // A new book was begun and had not reached the book file's place.
  bool building() const { return begun_ && !placing_; }

  std::unique_ptr<files::WritableFile> open_new_version(const std::string& path, const std::string& from,
                                                        const std::string& shown) override {
    try {
      std::unique_ptr<files::WritableFile> file = DiskWrapper::open_new_version(path, from, shown);
      begun_ = true;
      return file;
    } catch (...) {
      begun_ = exists(path);  // made, and refused part-way through the copy
      throw;
    }
  }
  void replace(const std::string& from, const std::string& to) override {
    placing_ = true;
    DiskWrapper::replace(from, to);
  }

 private:
  bool begun_ = false;
  bool placing_ = false;
};

}  // namespace

// A link must lead to a file that is there, in the download root and outside
// the book's own folder, which goes after the merge. Nothing outside the root
// is ever written, nor anything a link to nothing names, and a read-only or
// held book file is left as it is.
std::string merge_target(files::Disk& disk, const std::string& root, const std::string& folder,
                         const std::string& book_path) {
  std::string target = book_path;
  if (disk.is_link(book_path)) {
    const std::optional<std::string> found = disk.final_path(book_path);
    if (!found) throw Failure("书籍文件 " + book_path + " 是链接,指向的文件不存在,不予写入");
    const std::optional<std::string> final_root = disk.final_path(root);
    if (!final_root || !found->starts_with(files::join(*final_root, ""))) {
      throw Failure("书籍文件 " + book_path + " 是链接,指向下载文件夹以外,不予写入");
    }
    const std::optional<std::string> final_folder = disk.final_path(folder);
    if (final_folder && (*found == *final_folder || found->starts_with(files::join(*final_folder, "")))) {
      throw Failure("书籍文件 " + book_path + " 是链接,指向本书的章节文件夹,不予写入");
    }
    // The program's own files in the root (locks, books being built) have
    // hidden names, which no book file has: the lock's removal would take the book.
    if (found->substr(final_root->size() + 1).starts_with('.')) {
      throw Failure("书籍文件 " + book_path + " 是链接,指向程序自己的隐藏文件,不予写入");
    }
    target = *found;
  }
  if (!disk.exists(target)) return target;
  if (disk.is_read_only(target)) {
    throw Failure("书籍文件 " + target + " 是只读文件,不予写入,请取消它的只读属性后重新下载");
  }
  disk.check_not_held(target);
  return target;
}

std::vector<std::string> merge_order(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return sort_key(a) < sort_key(b); });
  return names;
}

std::string unify_line_ends(std::string text) {
  size_t in = text.find('\r');
  if (in == std::string::npos) return text;
  size_t out = in;
  // Each line break takes the place of its CR; the text between moves up.
  while (in < text.size()) {  // text[in] is a CR
    text[out++] = '\n';
    in += in + 1 < text.size() && text[in + 1] == '\n' ? 2 : 1;
    const size_t next = std::min(text.find('\r', in), text.size());
    std::copy(text.begin() + in, text.begin() + next, text.begin() + out);  // out < in: copying forward is safe
    out += next - in;
    in = next;
  }
  text.resize(out);
  return text;
}

std::uintmax_t merge_chapters(files::Disk& disk, const std::string& root, const std::string& folder,
                              const std::string& book_path, const std::vector<std::string>& left_out,
                              Progress& progress) {
  BuildWatch watched(disk);
  try {
    // The merged book is built beside the book file and takes its place
    // whole, so that whatever stops the merge leaves the old book untouched.
    files::Replacement book(watched, merge_target(disk, root, folder, book_path));
    copy_chapters(disk, folder, left_out, book, progress);
    book.commit();
    return book.kept_bytes();
  } catch (...) {
    throw MergeFailure(as_failure(std::current_exception()), watched.building());
  }
}

}  // namespace storage
