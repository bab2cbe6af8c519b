#include "storage/folder_name.h"

#include <optional>
#include <utility>

#include "runtime/failure.h"
#include "terminal/console_lines.h"
#include "files/files.h"

namespace storage {

std::string folder_name(std::string_view title) {
  if (title.empty()) throw Failure("书名为空,无法用作文件夹名");
  std::string name(title);
  bool leading = true;
  for (char& c : name) {
    if (c != '.') leading = false;
    if (c == '\\' || c == '/' || c == ':' || (leading && c == '.')) c = '_';
  }
  return files::safe_name(std::move(name));
}

void new_dir(const std::string& name) {
  if (files::exists(name)) {
    console_lines::write_line("\"" + name + "\"  文件夹已存在");
    if (!files::is_directory(name)) throw Failure(name + " 已存在,但不是文件夹");
  } else {
    console_lines::write_line("创建文件夹: " + name);
    files::create_directory(name);
  }
  files::change_directory(name);
}

files::Lock lock_book(const std::string& dir, const std::string& folder) {
  std::optional<files::Lock> lock = files::Lock::try_take(files::join(dir, "." + folder + ".lk"));
  if (!lock) throw Failure("\"" + folder + "\" 正在由另一个窗口下载,本次不再下载");
  return std::move(*lock);
}

}  // namespace storage
