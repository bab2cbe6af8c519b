/*
 * Checks status_text() alone, with no terminal: a table gives the counts, the elapsed time and the
 * width, and the exact text expected for them.
 */
#include "console/status_line.h"

#include <gtest/gtest.h>

namespace console {
namespace {

using namespace std::chrono_literals;

TEST(StatusText, CountsShareFailuresRateAndTimeLeftAsFarAsTheWidthAllows) {
  struct Case {
    std::size_t done, total, failed;
    bool with_failures;
    std::chrono::duration<double> elapsed;
    std::size_t columns;
    std::string text;
  };
  // Percentages round down and the time left rounds up: 1091/3000 is 36.4%, shown as 36, and 1909
  // chapters at 812 a second take 2.4 s, shown as 3. Rates below 10 keep one decimal. A Chinese
  // character fills two columns, so the text for 25 columns fits exactly and at 24 only the counts
  // remain.
  const Case cases[] = {
      {1091, 3000, 0, true, 1343ms, 79, "已下载 1091/3000 章 (36%) · 失败 0 · 812 章/秒 · 剩余约 3 秒"},
      {0, 3000, 0, true, 0ms, 79, "已下载 0/3000 章 (0%) · 失败 0"},
      {3000, 3000, 2, true, 4s, 79, "已下载 3000/3000 章 (100%) · 失败 2 · 750 章/秒"},
      {2999, 3000, 0, true, 4s, 79, "已下载 2999/3000 章 (99%) · 失败 0 · 750 章/秒 · 剩余约 1 秒"},
      {10, 20000, 0, true, 2s, 79, "已下载 10/20000 章 (0%) · 失败 0 · 5.0 章/秒 · 剩余约 1 小时 6 分"},
      {100, 20000, 0, true, 10s, 79, "已下载 100/20000 章 (0%) · 失败 0 · 10 章/秒 · 剩余约 33 分 10 秒"},
      {0, 0, 0, true, 0ms, 79, "已下载 0/0 章 (100%) · 失败 0"},
      {500, 3000, 0, false, 1s, 79, "已合并 500/3000 章 (16%) · 500 章/秒 · 剩余约 5 秒"},
      // Narrower consoles drop the parts from the end, then the words.
      {1091, 3000, 0, true, 1343ms, 49, "已下载 1091/3000 章 (36%) · 失败 0 · 812 章/秒"},
      {1091, 3000, 0, true, 1343ms, 45, "已下载 1091/3000 章 (36%) · 失败 0"},
      {1091, 3000, 0, true, 1343ms, 25, "已下载 1091/3000 章 (36%)"},
      {1091, 3000, 0, true, 1343ms, 24, "1091/3000"},
  };
  for (const Case& c : cases) {
    // Merging counts no failures, so its line has no such part.
    const std::string what = c.with_failures ? "已下载" : "已合并";
    EXPECT_EQ(status_text(what, c.done, c.total, c.failed, c.with_failures, c.elapsed, c.columns), c.text);
  }
}

}  // namespace
}  // namespace console
