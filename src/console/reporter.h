#pragma once
// Everything the reader hears of, one call an event. The passes and the
// download report through it and never write to the console themselves;
// ConsoleReporter says each in the console's words. The download's calls
// come from its workers, several at once.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "runtime/progress.h"
#include "site/book_record.h"
#include "site/chapter_list.h"
#include "storage/merge.h"

namespace console {

class Reporter {
 public:
  virtual ~Reporter() = default;

  // A pass begins: where books go this time, then the question for a name.
  virtual void pass_started(const std::string& root) = 0;
  virtual void name_read() = 0;
  virtual void name_too_long(std::size_t longest) = 0;

  virtual void searching() = 0;
  virtual void nothing_found() = 0;
  virtual void books_found(const std::vector<site::BookRecord>& books) = 0;
  virtual void choice_asked() = 0;
  virtual void choice_refused(std::size_t count) = 0;
  virtual void book_chosen(const site::BookRecord& book) = 0;

  // The download root, found there already or about to be made.
  virtual void download_root(const std::string& path, bool existed) = 0;
  virtual void chapter_list_read() = 0;
  virtual void book_folder_creating(const std::string& name) = 0;

  // A long step, the chapters' download or the merge, is counted by
  // `progress` from its start until counting_ended(), which comes however
  // the step ends, a throw included, and before the counts go.
  virtual void counting_ended() noexcept = 0;

  // The chapters' download, a long step.
  virtual void download_started(std::size_t chapters, const Progress& progress) = 0;
  virtual void chapter_saving(const site::Chapter& chapter) = 0;
  virtual void chapter_failed(const site::Chapter& chapter, const std::exception& failure) = 0;

  // The merge, a long step; once it is done the book folder is removed.
  virtual void merge_started(const Progress& progress) = 0;
  virtual void merge_failed(const storage::MergeFailure& failure, const std::string& folder) = 0;
  virtual void merge_done() = 0;
  virtual void removal_failed(const std::exception& failure) = 0;

  // The book's download is over: where it was saved, when the merge was
  // done, with how many chapters, and how many chapters failed; and the
  // bytes the book file held before, which come first in it.
  virtual void book_done(const std::optional<std::string>& saved_at, std::size_t chapters, std::size_t missing,
                         std::uintmax_t earlier_bytes) = 0;
  virtual void download_finished(double seconds) = 0;

  // A failure the program survives: of one chapter's file, or of the pass,
  // which then ends.
  virtual void failed(const std::exception& failure) = 0;
};

}  // namespace console
