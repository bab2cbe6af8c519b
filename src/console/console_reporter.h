#pragma once
// The reporter of the console: every text the reader reads, in Chinese, and
// on an interactive console the status line of a long step. Each text that
// came from the site goes out through console_lines::from_site.
#include <mutex>
#include <optional>

#include "console/reporter.h"
#include "console/status_line.h"

namespace console {

class ConsoleReporter final : public Reporter {
 public:
  void pass_started(const std::string& root) override;
  void name_read() override;
  void name_too_long(std::size_t longest) override;

  void searching() override;
  void nothing_found() override;
  void books_found(const std::vector<site::BookRecord>& books) override;
  void choice_asked() override;
  void choice_refused(std::size_t count) override;
  void book_chosen(const site::BookRecord& book) override;

  void download_root(const std::string& path, bool existed) override;
  void chapter_list_read() override;
  void book_folder_creating(const std::string& name) override;

  void counting_ended() noexcept override;

  void download_started(std::size_t chapters, const Progress& progress) override;
  void chapter_saving(const site::Chapter& chapter) override;
  void chapter_failed(const site::Chapter& chapter, const std::exception& failure) override;

  void merge_started(const Progress& progress) override;
  void merge_failed(const storage::MergeFailure& failure, const std::string& folder) override;
  void merge_done() override;
  void removal_failed(const std::exception& failure) override;

  void book_done(const std::optional<std::string>& saved_at, std::size_t chapters, std::size_t missing,
                 std::uintmax_t earlier_bytes) override;
  void download_finished(double seconds) override;

  void failed(const std::exception& failure) override;

 private:
  std::optional<StatusLine> status_;  // of the step under way, on the console side
};

}  // namespace console
