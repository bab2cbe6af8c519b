#pragma once
// A reporter that hears every event and says nothing: a test's reporter
// derives from it and overrides only the events it checks. ConsoleReporter
// derives from Reporter itself, so that it can miss none.
#include "console/reporter.h"

namespace console {

class QuietReporter : public Reporter {
 public:
  void pass_started(const std::string&) override {}
  void name_read() override {}
  void name_too_long(std::size_t) override {}
  void searching() override {}
  void nothing_found() override {}
  void books_found(const std::vector<site::BookRecord>&) override {}
  void choice_asked() override {}
  void choice_refused(std::size_t) override {}
  void book_chosen(const site::BookRecord&) override {}
  void download_root(const std::string&, bool) override {}
  void chapter_list_read() override {}
  void book_folder_creating(const std::string&) override {}
  void counting_ended() noexcept override {}
  void download_started(std::size_t, const Progress&) override {}
  void chapter_saving(const site::Chapter&) override {}
  void chapter_failed(const site::Chapter&, const std::exception&) override {}
  void merge_started(const Progress&) override {}
  void merge_failed(const storage::MergeFailure&, const std::string&) override {}
  void merge_done() override {}
  void removal_failed(const std::exception&) override {}
  void book_done(const std::optional<std::string>&, std::size_t, std::size_t, std::uintmax_t) override {}
  void download_finished(double) override {}
  void failed(const std::exception&) override {}
};

}  // namespace console
