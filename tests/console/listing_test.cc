/*
 * Tables of cases check how a typed answer becomes a list index and how a row of fields becomes
 * one printable line.
 */
#include <gtest/gtest.h>

#include "console/choice.h"
#include "console/list_form.h"

namespace console {
namespace {

TEST(Choice, SelectsFromTheStartOrTheEnd) {
  struct Case {
    const char* answer;
    // Empty when the answer picks no entry; negatives count back from the 3 entries, so -1 gives 3
    // - 1 = 2 while -4 falls before the start.
    std::optional<size_t> index;
  } cases[] = {
      {"0", 0}, {"2", 2}, {"3", std::nullopt}, {"-1", 2}, {"-3", 0}, {"-4", std::nullopt},
      {"\uFF12", 2}, {"x", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choice_index(c.answer, 3), c.index) << c.answer;
}

TEST(ListForm, QuotesAndEscapesLikeAListOfStrings) {
  struct Case {
    std::vector<std::string> fields;
    // A field holding ' but no " is put in double quotes; with both, single quotes stay and the
    // inner ' is escaped.
    const char* shown;
  } cases[] = {
      {{}, "[]"},
      {{"斗破苍穹", "天蚕土豆", "5313K", "/shu/12345"}, "['斗破苍穹', '天蚕土豆', '5313K', '/shu/12345']"},
      {{"it's"}, "[\"it's\"]"},
      {{"say \"hi\""}, "['say \"hi\"']"},
      {{"both ' and \""}, "['both \\' and \"']"},
      {{"back\\slash"}, "['back\\\\slash']"},
      {{"\t\n\r"}, "['\\t\\n\\r']"},
      {{"\x01\x7F"}, "['\\x01\\x7f']"},
      {{"\u00A0\u3000\u200B\uFEFF\u2028"}, "['\\xa0\\u3000\\u200b\\ufeff\\u2028']"},
      {{"\U000F0000\U0001FAD0"}, "['\\U000f0000\\U0001fad0']"},
      {{"⭐ ◣ é"}, "['⭐ ◣ é']"},
  };
  for (const Case& c : cases) EXPECT_EQ(list_form(c.fields), c.shown) << c.shown;
}

}  // namespace
}  // namespace console
