#pragma once
// Building blocks for the end-to-end tests of whole download passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "console/transcript.h"
#include "fake_site/novel_site.h"
#include "fake_site/program.h"
#include "files/files.h"

namespace downbook_test {

namespace fs = std::filesystem;

inline const std::string nbsp4 = "\u00A0\u00A0\u00A0\u00A0";

inline fake::FakeBook sample_book(int number, std::string title, int chapters) {
  fake::FakeBook book{number, std::move(title), "某作者", "88K", {}};
  for (int i = 1; i <= chapters; ++i) {
    book.chapters.push_back({"第" + std::to_string(i) + "章 标题 " + std::to_string(i),
                             {"第一段 " + std::to_string(i) + "。", "第二段，“引号” & <尖括号>。"},
                             ""});
  }
  return book;
}

// A book whose chapter pages end the lines of their text each in a way of its
// own: CR LF, a lone CR, LF.
inline fake::FakeBook line_ends_book(int number, std::string title) {
  fake::FakeBook book = sample_book(number, std::move(title), 3);
  const char* line_ends[] = {"\r\n", "\r", "\n"};
  for (size_t i = 0; i < book.chapters.size(); ++i) book.chapters[i].line_end = line_ends[i];
  return book;
}

// A book whose title and chapter names hold C1 controls, CR LF and DEL, with
// the C0 controls libxml2 keeps in an address in its fourth chapter's link
// (which that chapter's error line names), added to the site.
inline fake::FakeBook add_book_with_controls(fake::NovelSite& site) {
  fake::FakeBook book = sample_book(33, "星\u009b河\r\n长歌", 4);
  book.chapters[0].name = "第1章 \u009b31m红";
  book.chapters[1].name = "第2章\r\n伪造的行";
  book.chapters[2].name = "第3章 \x7f尾";
  site.add_book(book);
  std::string page = fake::book_page(book);
  const std::string fourth = "/shu/33/4.html";
  page.replace(page.find(fourth), fourth.size(), "/shu/33/\x1b]0;x\x07\x1b[2J.html");
  site.route("/shu/33.html", fake::page(fake::gbk(page)));
  return book;
}

// The chapter text is cut from the page's markup, so "&", "<" and ">" stay escaped.
inline std::string as_markup(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

// What the book file holds for one chapter.
inline std::string chapter_in_book(const fake::FakeChapter& chapter) {
  std::string text;
  for (size_t i = 0; i < chapter.paragraphs.size(); ++i) {
    text += (i ? "\n\n" : "") + nbsp4 + as_markup(chapter.paragraphs[i]);
  }
  return chapter.name + "\n\n" + text + "\n";
}

// What the book file holds for the whole book, less the chapters that failed.
inline std::string whole_book(const fake::FakeBook& book, const std::set<size_t>& failed = {}) {
  std::string text;
  for (size_t i = 0; i < book.chapters.size(); ++i) {
    if (!failed.count(i)) text += chapter_in_book(book.chapters[i]);
  }
  return text;
}

// What the Windows build's book file holds: the same text, each line ended
// with CR LF.
inline std::string windows_book(const fake::FakeBook& book) {
  std::string text;
  for (const char c : whole_book(book)) c == '\n' ? text += "\r\n" : text += c;
  return text;
}

// Walks through a transcript piece by piece.
class TranscriptReader {
 public:
  explicit TranscriptReader(std::string text) : text_(std::move(text)) {}

  void expect(const std::string& piece) {
    ASSERT_EQ(text_.substr(at_, piece.size()), piece) << "at byte " << at_ << " of\n" << text_;
    at_ += piece.size();
  }
  // The lines before the line `stop`, which is consumed too.
  std::multiset<std::string> lines_until(const std::string& stop) {
    std::multiset<std::string> lines;
    while (at_ < text_.size()) {
      size_t end = text_.find('\n', at_);
      if (end == std::string::npos) break;
      std::string line = text_.substr(at_, end - at_);
      at_ = end + 1;
      if (line == stop) return lines;
      lines.insert(line);
    }
    ADD_FAILURE() << "no line \"" << stop << "\" in\n" << text_;
    return lines;
  }
  void expect_elapsed_time() {
    static const std::regex line("下载完成,耗时:[0-9]+\\.[0-9]{2} 秒!\n");
    std::smatch match;
    std::string rest = text_.substr(at_);
    ASSERT_TRUE(std::regex_search(rest, match, line, std::regex_constants::match_continuous)) << rest;
    at_ += match.length();
  }
  void expect_end() { EXPECT_EQ(text_.substr(at_), ""); }

 private:
  std::string text_;
  size_t at_ = 0;
};

// Expects one whole pass that finds `book` as the only result and downloads it.
inline void expect_download_pass(TranscriptReader& reader, const std::string& root, const fake::FakeBook& book,
                                 const std::string& folder, bool root_exists, const std::set<size_t>& failed = {}) {
  reader.expect(expected::pass_start_in(root) + expected::searching);
  const std::string record = "['" + book.title + "', '" + book.author + "', '字数不详', '/shu/" +
                             std::to_string(book.number) + "']";
  reader.expect(expected::listing("  0   " + record + "\n") + expected::choice_prompt);
  reader.expect("准备下载小说:  " + record + "\n");
  reader.expect(root_exists ? "\"" + root + "\"  文件夹已存在\n" : "创建文件夹: " + root + "\n");
  reader.expect("正在收集小说章节信息,稍候...\n\n");
  reader.expect("创建文件夹: " + folder + "\n");
  reader.expect("共 " + std::to_string(book.chapters.size()) + " 章,开始创建多进程进行下载....\n");
  std::multiset<std::string> progress;
  for (size_t i = 0; i < book.chapters.size(); ++i) {
    if (!failed.count(i)) progress.insert("正在下载: " + book.chapters[i].name);
  }
  std::multiset<std::string> lines = reader.lines_until("下载完成,开始合并章节,请稍后...");
  std::multiset<std::string> errors;
  for (auto line = lines.begin(); line != lines.end();) {
    line = line->starts_with("错误信息:  ") ? (errors.insert(*line), lines.erase(line)) : std::next(line);
  }
  EXPECT_EQ(lines, progress);
  EXPECT_EQ(errors.size(), failed.size());
  for (size_t i : failed) {
    const std::string mention = "第 " + std::to_string(i + 1) + " 章 \"" + book.chapters[i].name + "\" 下载失败: ";
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
      return e.find(mention) != std::string::npos;
    })) << mention;
  }
  reader.expect("章节合并完成,删除临时文件...\n");
  if (!failed.empty()) {
    reader.expect("有 " + std::to_string(failed.size()) + " 章下载失败,书籍文件中缺少这些章节!\n");
  }
  reader.expect_elapsed_time();
}

class DownloadFlow : public ::testing::Test {
 protected:
  fake::Transcript run(const std::string& input, std::chrono::seconds limit = std::chrono::seconds(120),
                       const std::string& program = {}) {
    fake::Transcript transcript = fake::run_program(input, {home_.path(), site_.proxy(), {}}, limit, program);
    EXPECT_EQ(transcript.errors, "");  // the program writes nothing there; a sanitizer would
    return transcript;
  }
  std::string root() const { return expected::root(home_.path()); }
  std::string book_file(const std::string& folder) const { return files::read_bytes(root() + "/" + folder + ".txt"); }

  void expect_download_pass(TranscriptReader& reader, const fake::FakeBook& book, const std::string& folder,
                            bool root_exists, const std::set<size_t>& failed = {}) {
    downbook_test::expect_download_pass(reader, root(), book, folder, root_exists, failed);
  }

  fake::TempFolder home_;
  fake::NovelSite site_;
};

}  // namespace downbook_test
