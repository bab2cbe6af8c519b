#pragma once
// The program-level state that the console loop owns and the site and
// storage operations read and write.
#include <optional>
#include <string>

#include "site/chapter_list.h"
#include "files/files.h"

struct State {
  std::string dir;        // the download root
  std::string find_name;  // the typed name, then the chosen book's title
  site::ChapterList zjs_list;
  bool sp = false;  // a prepared book waits for its download phase
  std::optional<files::Lock> book_lock;  // held from the preparation to the end of the merge
};
