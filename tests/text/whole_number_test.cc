#include "text/whole_number.h"

#include <gtest/gtest.h>

namespace {

TEST(WholeNumber, ReadsTheChoiceRules) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  } cases[] = {
      {"0", 0},
      {"12", 12},
      {"  +3 \t", 3},
      {"-1", -1},
      {"\u3000\u00A07\u2028", 7},
      {"1_000", 1000},
      {"\uFF11\uFF12", 12},     // full-width digits
      {"\u0661\u0660", 10},     // Arabic-Indic digits
      {"99999999999999999999999", 9223372036854775807LL},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"- 1", std::nullopt},
      {"1 2", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"1__0", std::nullopt},
      {"1.0", std::nullopt},
      {"abc", std::nullopt},
      {"\x1C" "1", std::nullopt},  // file separator is not white space here
      {"\u200B1", std::nullopt},   // nor is a zero-width space
      {"\u00B2", std::nullopt},    // superscript two is no decimal digit
  };
  for (const Case& c : cases) EXPECT_EQ(whole_number::parse(c.text), c.value) << c.text;
}

}  // namespace
