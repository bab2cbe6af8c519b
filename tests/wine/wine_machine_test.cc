#include <gtest/gtest.h>

#include "wine/wine_machine.h"

namespace downbook_test {
namespace {

// A program that ends without reading its input, as wine now and then does
// when it cannot start, leaves a transcript for the test to report.
TEST(WineMachine, AProgramThatEndsBeforeReadingItsInputIsReported) {
  const fake::Transcript transcript =
      fake::run_command({{"true"}, {"PATH=/usr/bin:/bin"}}, std::string(1 << 20, 'x'), std::chrono::seconds(30));
  EXPECT_EQ(transcript.exit_status, 0);
}

}  // namespace
}  // namespace downbook_test
