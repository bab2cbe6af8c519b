// The chapter download's workers with a disk and a reporter that throw:
// nothing they throw ends the program.
#include "console/download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <new>

#include "console/download_pass.h"
#include "console/quiet_reporter.h"

namespace console {
namespace {

using Names = std::vector<std::string>;

// Writes nothing; keeps the failures it is told of, or throws at the first
// when told to.
class RecordingReporter final : public QuietReporter {
 public:
  bool throws = false;

  Names failures() {
    std::lock_guard guard(lock_);
    std::sort(failures_.begin(), failures_.end());
    return failures_;
  }

  void chapter_failed(const site::Chapter& chapter, const std::exception& failure) override {
    record(chapter.name + ": " + failure.what());
  }
  void failed(const std::exception& failure) override { record(failure.what()); }

 private:
  void record(std::string said) {
    if (throws) throw std::bad_alloc();
    std::lock_guard guard(lock_);
    failures_.push_back(std::move(said));
  }
  std::mutex lock_;
  Names failures_;
};

// The machine's disk, but opening these chapter files throws what is said.
class ThrowingDisk final : public files::DiskWrapper {
 public:
  ThrowingDisk() : DiskWrapper(files::system_disk()) {}
  std::unique_ptr<files::WritableFile> open_append(const std::string& path) override {
    if (path.ends_with("00002.txt")) throw std::bad_alloc();
    if (path.ends_with("00003.txt")) throw 42;
    return DiskWrapper::open_append(path);
  }
};

class Download : public ::testing::Test {
 protected:
  Download() { setenv("http_proxy", site_.proxy().c_str(), 1); }
  ~Download() override { unsetenv("http_proxy"); }
  void SetUp() override {
    site_.add_book(downbook_test::sample_book(60, "抛出", 5));
    const std::vector<site::BookRecord> books = client_.find_books("抛出");
    ASSERT_EQ(books.size(), 1u);
    chapters_.emplace(client_.read_chapter_list(books[0]));
    folder_.make_root();
    folder_.prepare();
    folder_.create();
  }

  fake::NovelSite site_;
  fake::TempFolder root_;
  site::Client client_{http::Limits{}};
  ThrowingDisk disk_;
  storage::BookFolder folder_{disk_, root_.path(), "抛出"};
  std::optional<site::ChapterList> chapters_;
  RecordingReporter reporter_;
  Progress progress_;
};

TEST_F(Download, WhateverAChaptersFileThrowsIsThatChaptersFailure) {
  EXPECT_EQ(download_chapters(client_, folder_, *chapters_, reporter_, progress_), 2u);
  EXPECT_EQ(reporter_.failures(), (Names{"std::bad_alloc", "发生未知错误"}));
  EXPECT_EQ(files::list_names(folder_.path()).size(), 3u);
  EXPECT_EQ(progress_.done, 5u);
}

TEST_F(Download, WhatTheReporterThrowsEndsTheDownloadInItsCaller) {
  reporter_.throws = true;
  EXPECT_THROW(download_chapters(client_, folder_, *chapters_, reporter_, progress_), std::bad_alloc);
}

}  // namespace
}  // namespace console
