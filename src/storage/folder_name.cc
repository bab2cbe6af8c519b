/*
 * One pass over a copy of the title replaces characters in place; files::safe_name then applies
 * the platform's rules.
 */
#include "storage/folder_name.h"

#include <utility>

#include "files/files.h"
#include "runtime/failure.h"

namespace storage {

std::string folder_name(std::string_view title) {
  if (title.empty()) throw Failure("书名为空,无法用作文件夹名");
  std::string name(title);
  bool leading = true;
  for (char& c : name) {
    // Any other character ends the run, even one replaced below: "..a.b" gives "__a.b", "/.x"
    // gives "_.x".
    if (c != '.') leading = false;
    if (c == '\\' || c == '/' || c == ':' || (leading && c == '.')) c = '_';
  }
  return files::safe_name(std::move(name));
}

}  // namespace storage
