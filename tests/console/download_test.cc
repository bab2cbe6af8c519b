// The chapter download's workers with a disk and a reporter that throw:
// nothing they throw ends the program; and the pass's long steps, whose
// counts are read until they end, however they end.
#include "console/download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <new>
#include <sstream>

#include "console/download_pass.h"
#include "console/loop.h"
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

// The machine's disk, but the file of chapter 2 fills the disk half-way
// through its write, and that of chapter 3 fails to close once every byte is
// written: both leave their bytes on disk.
class TearingDisk final : public files::DiskWrapper {
 public:
  TearingDisk() : DiskWrapper(files::system_disk()) {}
  std::unique_ptr<files::WritableFile> open_append(const std::string& path) override {
    std::unique_ptr<files::WritableFile> file = DiskWrapper::open_append(path);
    if (path.ends_with("00002.txt")) return std::make_unique<TornFile>(std::move(file), path, Break::in_write);
    if (path.ends_with("00003.txt")) return std::make_unique<TornFile>(std::move(file), path, Break::in_close);
    return file;
  }

 private:
  enum class Break { in_write, in_close };
  class TornFile final : public files::WritableFile {
   public:
    TornFile(std::unique_ptr<files::WritableFile> file, std::string path, Break where)
        : file_(std::move(file)), path_(std::move(path)), where_(where) {}
    void write(std::string_view text) override {
      if (where_ == Break::in_close) return file_->write(text);
      file_->write(text.substr(0, text.size() / 2));
      file_->close();
      throw Failure("无法写入文件 " + path_ + " (No space left on device)");
    }
    void sync() override { file_->sync(); }
    void close() override {
      file_->close();
      throw Failure("无法写入文件 " + path_ + " (Input/output error)");
    }

   private:
    std::unique_ptr<files::WritableFile> file_;
    std::string path_;
    Break where_;
  };
};

// A book of five chapters on the fake site, its chapter list read, and its
// book folder prepared on a disk of the test's.
template <typename TestDisk>
class DownloadOn : public ::testing::Test {
 protected:
  DownloadOn() { setenv("http_proxy", site_.proxy().c_str(), 1); }
  ~DownloadOn() override { unsetenv("http_proxy"); }
  void SetUp() override {
    site_.add_book(book_);
    const std::vector<site::BookRecord> books = client_.find_books("抛出");
    ASSERT_EQ(books.size(), 1u);
    chapters_.emplace(client_.read_chapter_list(books[0]));
    folder_.make_root();
    folder_.prepare();
    folder_.create();
  }

  const fake::FakeBook book_ = downbook_test::sample_book(60, "抛出", 5);
  fake::NovelSite site_;
  fake::TempFolder root_;
  site::Client client_{http::Limits{}};
  TestDisk disk_;
  storage::BookFolder folder_{disk_, root_.path(), "抛出"};
  std::optional<site::ChapterList> chapters_;
  RecordingReporter reporter_;
  Progress progress_;
};

using Download = DownloadOn<ThrowingDisk>;
using TornDownload = DownloadOn<TearingDisk>;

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

// A chapter file broken part-way is that chapter's one failure, and only the
// chapters saved whole reach the book.
TEST_F(TornDownload, AChapterFileNotSavedWholeIsReportedOnceAndLeftOutOfTheBook) {
  EXPECT_EQ(download_chapters(client_, folder_, *chapters_, reporter_, progress_), 2u);
  const std::string folder = folder_.path();
  EXPECT_EQ(reporter_.failures(), (Names{"无法写入文件 " + folder + "/00002.txt (No space left on device)",
                                         "无法写入文件 " + folder + "/00003.txt (Input/output error)"}));
  Names left = files::list_names(folder);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Names{"00001.txt", "00004.txt", "00005.txt"}));
  Progress merged;
  folder_.merge(merged);
  EXPECT_EQ(files::read_bytes(folder_.book_path()), downbook_test::whole_book(book_, {1, 2}));
}

// Keeps the events of the long steps and the pass's failure, and reads a
// step's counts when told its counting ended, as the status line does a last
// time. While a step is counted, the failures of chapters go unheard, or end
// the download when told to.
class StepReporter final : public QuietReporter {
 public:
  bool fails_in_download = false;
  Names events;

  void download_started(std::size_t, const Progress& progress) override { start("download", progress); }
  void merge_started(const Progress& progress) override { start("merge", progress); }
  void counting_ended() noexcept override {
    events.push_back("counting ended at " + std::to_string(counts_->total.load()));
    counts_ = nullptr;
  }
  void merge_failed(const storage::MergeFailure&, const std::string&) override { events.push_back("merge failed"); }
  void merge_done() override { events.push_back("merge done"); }
  void failed(const std::exception& failure) override {
    if (!counts_) return events.push_back(std::string("pass failed: ") + failure.what());
    if (fails_in_download) throw Failure("报告失败");
  }

 private:
  void start(const std::string& step, const Progress& progress) {
    counts_ = &progress;
    events.push_back(step + " started");
  }
  const Progress* counts_ = nullptr;  // of the step under way
};

// The console input, while the object lives: these lines, then its end.
class TypedInput {
 public:
  explicit TypedInput(const std::string& lines) : lines_(lines), kept_(std::cin.rdbuf(&lines_)) {}
  ~TypedInput() {
    std::cin.rdbuf(kept_);
    std::cin.clear();
  }
  TypedInput(const TypedInput&) = delete;
  TypedInput& operator=(const TypedInput&) = delete;

 private:
  std::stringbuf lines_;
  std::streambuf* kept_;
};

// Chapters 2 and 3 fail on this disk. The status line reads the counts of
// the download and of the merge until the step ends, so its end must come
// before they go, whether the step ends well, fails or throws.
TEST_F(Download, EachLongStepsCountingEndsBeforeItsCountsGoHoweverItEnds) {
  const struct {
    const char* what;
    bool fails_in_download;
    bool book_file_is_a_folder;  // which fails the merge
    Names events;
  } cases[] = {
      {"steps that end well", false, false,
       {"download started", "counting ended at 5", "merge started", "counting ended at 3", "merge done"}},
      {"a merge that fails", false, true,
       {"download started", "counting ended at 5", "merge started", "counting ended at 0", "merge failed"}},
      {"a download that throws", true, false, {"download started", "counting ended at 5", "pass failed: 报告失败"}},
  };
  const std::string home_before = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fake::TempFolder home;
    setenv("HOME", home.path().c_str(), 1);
    if (c.book_file_is_a_folder) std::filesystem::create_directories(home.path() + "/DownBook/抛出.txt");
    StepReporter reporter;
    reporter.fails_in_download = c.fails_in_download;
    const TypedInput input("抛出\n0\n");
    run_console(client_, disk_, reporter);
    EXPECT_EQ(reporter.events, c.events);
  }
  setenv("HOME", home_before.c_str(), 1);
}

}  // namespace
}  // namespace console
