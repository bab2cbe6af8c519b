/*
 * Carries out the disk interface on the real file system, through the portable file functions, the
 * platform's native ones and the append file. It holds no state of its own, so one instance,
 * handed out by reference, serves the whole program.
 */
#include "files/disk.h"

#include "files/append_file.h"
#include "files/files.h"
#include "files/files_native.h"

namespace files {
namespace {

class SystemDisk final : public Disk {
 public:
  // The qualifier is needed here and below: a bare name would find the member itself, which would
  // then call itself without end.
  bool exists(const std::string& path) override { return files::exists(path); }
  bool is_directory(const std::string& path) override { return files::is_directory(path); }
  bool is_link(const std::string& path) override { return files::is_link(path); }
  std::optional<std::string> final_path(const std::string& path) override { return files::final_path(path); }
  void create_directory(const std::string& path) override { files::create_directory(path); }
  void remove_tree(const std::string& path) override { files::remove_tree(path); }
  std::vector<std::string> list_names(const std::string& folder) override { return files::list_names(folder); }
  std::string read_bytes(const std::string& path) override { return files::read_bytes(path); }
  std::optional<std::uintmax_t> size(const std::string& path) override { return native::size(path); }
  bool is_read_only(const std::string& path) override { return native::is_read_only(path); }
  void check_not_held(const std::string& path) override { native::check_not_held(path); }
  std::unique_ptr<WritableFile> open_append(const std::string& path) override {
    return std::make_unique<AppendFile>(path);
  }
  std::unique_ptr<WritableFile> open_new_version(const std::string& path, const std::string& from,
                                                 const std::string& shown) override {
    // The handle owns the stream at once and closes it should the allocation fail. This
    // constructor also makes each flush start writing to the disk, unlike the one for plain
    // appending.
    return std::make_unique<AppendFile>(FileHandle(native::open_new_version(path, from, shown)), shown);
  }
  void replace(const std::string& from, const std::string& to) override { native::replace(from, to); }
  std::optional<Lock> try_lock(const std::string& path) override { return Lock::try_take(path); }
};

}  // namespace

Disk& system_disk() {
  // Built on the first call, even when several threads make it together.
  static SystemDisk disk;
  return disk;
}

}  // namespace files
