#include "console/loop.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "console/choice.h"
#include "console/console_reporter.h"
#include "console/download.h"
#include "files/files.h"
#include "runtime/failure.h"
#include "runtime/startup.h"
#include "storage/book_folder.h"
#include "terminal/console_lines.h"
#include "text/utf8.h"

namespace console {
namespace {

// Far past any real title; a longer line is not searched for.
constexpr size_t longest_name = 1000;

// The reader's choice among `count` books, asked until it is one; nothing at the end of the input.
std::optional<size_t> ask_choice(Reporter& reporter, size_t count) {
  for (;;) {
    reporter.choice_asked();
    const std::optional<std::string> answer = console_lines::read_line();
    if (!answer) return std::nullopt;
    if (std::optional<size_t> index = choice_index(*answer, count)) return index;
    reporter.choice_refused(count);
  }
}

// Tells the reporter that the long step it was shown the counts of has
// ended, as the step's scope ends, by a throw too. Made after the counts and
// before the reporter is shown them, it goes before the counts do.
class CountingEnd {
 public:
  explicit CountingEnd(Reporter& reporter) : reporter_(reporter) {}
  ~CountingEnd() { reporter_.counting_ended(); }
  CountingEnd(const CountingEnd&) = delete;
  CountingEnd& operator=(const CountingEnd&) = delete;

 private:
  Reporter& reporter_;
};

// Downloads the chapters into the book folder, counted as they go; the number that failed.
std::size_t download(site::Client& client, storage::BookFolder& folder, const site::ChapterList& chapters,
                     Reporter& reporter) {
  Progress downloaded;
  const CountingEnd counting_end(reporter);
  reporter.download_started(chapters.size(), downloaded);
  return download_chapters(client, folder, chapters, reporter, downloaded);
}

// Merges the chapter files into the book file, counted by `progress`, and
// removes the book folder; when the book file was written, the bytes it held before.
std::optional<std::uintmax_t> merge(storage::BookFolder& folder, Reporter& reporter, Progress& progress) {
  std::uintmax_t earlier_bytes = 0;
  try {
    const CountingEnd counting_end(reporter);
    reporter.merge_started(progress);
    earlier_bytes = folder.merge(progress);
  } catch (const storage::MergeFailure& failure) {
    reporter.merge_failed(failure, folder.path());
    return std::nullopt;
  }
  reporter.merge_done();
  try {
    folder.remove();
  } catch (...) {
    reporter.removal_failed(as_failure(std::current_exception()));
  }
  return earlier_bytes;
}

void download_book(site::Client& client, files::Disk& disk, Reporter& reporter, const std::string& root,
                   const site::BookRecord& book) {
  // A title that gives no folder name stops here, before anything is created.
  storage::BookFolder folder(disk, root, book.title());
  reporter.download_root(root, folder.root_exists());
  folder.make_root();
  const site::ChapterList chapters = client.read_chapter_list(book);
  reporter.chapter_list_read();
  folder.prepare();
  reporter.book_folder_creating(folder.name());
  folder.create();

  const auto start = std::chrono::steady_clock::now();
  const size_t missing = download(client, folder, chapters, reporter);
  Progress merged;
  const std::optional<std::uintmax_t> earlier_bytes = merge(folder, reporter, merged);
  reporter.book_done(earlier_bytes ? std::optional(folder.book_path()) : std::nullopt, merged.done.load(), missing,
                     earlier_bytes.value_or(0));
  reporter.download_finished(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// One pass; false when the console input ended.
bool pass(site::Client& client, files::Disk& disk, Reporter& reporter) {
  const std::string root = files::download_root();
  reporter.pass_started(root);
  const std::optional<std::string> name = console_lines::read_line();
  if (!name) return false;
  reporter.name_read();
  if (utf8::length(*name) > longest_name) {
    reporter.name_too_long(longest_name);
    return true;
  }
  reporter.searching();
  const std::vector<site::BookRecord> books = client.find_books(*name);
  if (books.empty()) {
    reporter.nothing_found();
    return true;
  }
  reporter.books_found(books);
  const std::optional<size_t> choice = ask_choice(reporter, books.size());
  if (!choice) return false;
  const site::BookRecord& book = books[*choice];
  reporter.book_chosen(book);
  download_book(client, disk, reporter, root, book);
  return true;
}

}  // namespace

void run_console(site::Client& client, files::Disk& disk, Reporter& reporter) {
  for (;;) {
    try {
      if (!pass(client, disk, reporter)) return;
    } catch (...) {
      reporter.failed(as_failure(std::current_exception()));
    }
  }
}

int run_program(const http::Limits& request_limits) {
  startup::init();
  site::Client client(request_limits);
  ConsoleReporter reporter;
  run_console(client, files::system_disk(), reporter);
  return 0;
}

}  // namespace console
