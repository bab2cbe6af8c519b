#pragma once
// The status line of a long step on an interactive console: drawn from the
// step's counts about ten times a second while the step runs, drawn a last
// time when it ends and then removed. On a pipe or a file nothing appears.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "runtime/progress.h"

namespace console {

// The status text: `what` ("已下载"), the counts, the share done, the failures
// when `with_failures`, the rate and the time left, as far as `columns` allows:
// the parts at the end go first when the console is narrower.
std::string status_text(std::string_view what, std::size_t done, std::size_t total, std::size_t failed,
                        bool with_failures, std::chrono::duration<double> elapsed, std::size_t columns);

class StatusLine {
 public:
  // Appears after `delay`, so that a step quicker than that shows none.
  StatusLine(std::string_view what, const Progress& progress, bool with_failures,
             std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  ~StatusLine();
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

 private:
  void draw();
  void keep_drawing(std::chrono::milliseconds delay);

  const std::string what_;
  const Progress& progress_;
  const bool with_failures_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex lock_;
  std::condition_variable ended_;
  bool ending_ = false;
  bool due_ = false;  // the delay has passed: the line shows
  std::thread drawer_;
};

}  // namespace console
