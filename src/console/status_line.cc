/*
 * Turns a step's counts into one line of console text and keeps it current from a thread of its
 * own. The constructor starts that thread only on an interactive console; it waits out the delay,
 * then redraws until the destructor sets the ending flag, wakes it and joins it. The counts are
 * read through a reference, so they must outlive the line.
 */
#include "console/status_line.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "terminal/console_lines.h"
#include "text/unicode.h"

namespace console {
namespace {

constexpr std::chrono::milliseconds redraw_interval(100);
constexpr std::string_view separator = " · ";

std::string rate_text(double per_second) {
  char text[32];
  std::snprintf(text, sizeof text, per_second >= 10 ? "%.0f 章/秒" : "%.1f 章/秒", per_second);
  return text;
}

// Rounds up, so 0.2 seconds left reads as 1; 3725 seconds read as 1 hour 2 minutes.
std::string time_left_text(double seconds) {
  const long whole = std::lround(std::ceil(seconds));
  if (whole < 60) return "剩余约 " + std::to_string(whole) + " 秒";
  if (whole < 3600) return "剩余约 " + std::to_string(whole / 60) + " 分 " + std::to_string(whole % 60) + " 秒";
  return "剩余约 " + std::to_string(whole / 3600) + " 小时 " + std::to_string(whole % 3600 / 60) + " 分";
}

}  // namespace

std::string status_text(std::string_view what, std::size_t done, std::size_t total, std::size_t failed,
                        bool with_failures, std::chrono::duration<double> elapsed, std::size_t columns) {
  const std::string counts = std::to_string(done) + "/" + std::to_string(total);
  // Rounded down: 199 of 200 gives 99. A total of zero must not reach the division.
  const std::size_t share = total == 0 ? 100 : done * 100 / total;
  std::vector<std::string> parts{std::string(what) + " " + counts + " 章 (" + std::to_string(share) + "%)"};
  if (with_failures) parts.push_back("失败 " + std::to_string(failed));
  // With 30 of 120 done in 10 seconds the rate is 3.0, and the 90 left take 30 seconds.
  if (done > 0 && elapsed.count() > 0) {
    const double per_second = static_cast<double>(done) / elapsed.count();
    parts.push_back(rate_text(per_second));
    if (done < total) parts.push_back(time_left_text(static_cast<double>(total - done) / per_second));
  }
  // The first part always stands, as far as it fits; the bare counts where it does not.
  if (unicode::columns(parts[0]) > columns) return counts;
  std::string text = parts[0];
  // Stops at the first part that does not fit, so a shorter one behind it never takes its place.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string longer = text + std::string(separator) + parts[i];
    if (unicode::columns(longer) > columns) break;
    text = std::move(longer);
  }
  return text;
}

StatusLine::StatusLine(std::string_view what, const Progress& progress, bool with_failures,
                       std::chrono::milliseconds delay)
    : what_(what), progress_(progress), with_failures_(with_failures) {
  if (console_lines::interactive()) drawer_ = std::thread(&StatusLine::keep_drawing, this, delay);
}

StatusLine::~StatusLine() {
  if (!drawer_.joinable()) return;
  {
    // Without the lock the drawer could miss the wake-up between testing the flag and going to
    // sleep.
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  ended_.notify_all();
  drawer_.join();
  // The thread has ended, so this needs no lock; false means the step finished within the delay
  // and nothing was drawn.
  if (!due_) return;
  draw();  // the final counts, before the line goes
  console_lines::clear_status();
}

void StatusLine::draw() {
  // Until the step knows its total there is nothing to show; a step of no items shows nothing.
  const std::size_t total = progress_.total.load();
  if (total == 0) return;
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  console_lines::show_status(status_text(what_, progress_.done.load(), total, progress_.failed.load(),
                                         with_failures_, elapsed, console_lines::status_columns()));
}

void StatusLine::keep_drawing(std::chrono::milliseconds delay) {
  std::unique_lock guard(lock_);
  if (ended_.wait_for(guard, delay, [&] { return ending_; })) return;
  due_ = true;
  do {
    draw();
  } while (!ended_.wait_for(guard, redraw_interval, [&] { return ending_; }));
}

}  // namespace console
