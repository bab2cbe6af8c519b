#pragma once
// Whole files read and written byte for byte, for the tests of the scripts.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace downbook_test {

inline std::string read_text(const std::filesystem::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Makes the folders on the way.
inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace downbook_test
