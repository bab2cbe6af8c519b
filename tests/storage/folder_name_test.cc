/*
 * Pins how a title becomes one folder name: slashes, backslashes, colons and dots at the start
 * each turn into one underscore, and an empty title throws.
 */
#include <gtest/gtest.h>

#include "runtime/failure.h"
#include "storage/folder_name.h"

namespace storage {
namespace {

// In ". .x" the space ends the leading run, so the second dot stays.
TEST(FolderName, ReplacesSeparatorsColonsAndLeadingDots) {
  struct Case {
    const char* title;
    const char* folder;
  } cases[] = {
      {"斗破苍穹", "斗破苍穹"},   {"..\\a", "___a"},        {"a/b", "a_b"},
      {"a:b", "a_b"},         {"a.b", "a.b"},          {"...", "___"},
      {".", "_"},             {"..", "__"},              {". .x", "_ .x"},
      {"/etc/passwd", "_etc_passwd"},
  };
  for (const Case& c : cases) EXPECT_EQ(folder_name(c.title), c.folder) << c.title;
}

TEST(FolderName, TitlesThatDifferOnlyInReplacedCharactersShareAFolder) {
  EXPECT_EQ(folder_name("甲/乙"), folder_name("甲:乙"));
}

TEST(FolderName, AnEmptyTitleIsAFailure) { EXPECT_THROW(folder_name(""), Failure); }

}  // namespace
}  // namespace storage
