#pragma once
// Scratch files for tests, on both builds: paths are UTF-8, as the program's own.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace fake {

inline std::filesystem::path native_path(std::string_view utf8_path) {
  return std::filesystem::path(std::u8string(utf8_path.begin(), utf8_path.end()));
}

// A file of exactly these bytes, with the folders on its way.
inline void put_file(std::string_view path, std::string_view bytes) {
  const std::filesystem::path file = native_path(path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    std::filesystem::path folder;
    do {
      folder = base / ("downbook-test-" + std::to_string(random()) + std::to_string(random()));
    } while (!std::filesystem::create_directory(folder));
    path_ = folder.string();
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fake
