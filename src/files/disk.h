#pragma once
// The file system as the book folder uses it, behind one interface: tests put
// a disk of their own in its place to make it full, refuse a flush, a rename
// or a file, in-process and on both builds.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/lock.h"
#include "files/writable_file.h"

namespace files {

class Disk {
 public:
  virtual ~Disk() = default;

  virtual bool exists(const std::string& path) = 0;
  virtual bool is_directory(const std::string& path) = 0;
  virtual bool is_link(const std::string& path) = 0;
  virtual std::optional<std::string> final_path(const std::string& path) = 0;
  virtual void create_directory(const std::string& path) = 0;
  virtual void remove_tree(const std::string& path) = 0;
  virtual std::vector<std::string> list_names(const std::string& folder) = 0;
  virtual std::string read_bytes(const std::string& path) = 0;
  // A text file opened for appending, created when missing.
  virtual std::unique_ptr<WritableFile> open_append(const std::string& path) = 0;
  // For a new version of `shown` built in the file `path`: a copy of the file
  // `from` made as a new file (never an entry that is already there), and the
  // file opened for appending with its text heading for the disk as it goes.
  // Failures name `shown`.
  virtual void copy_file(const std::string& from, const std::string& path, const std::string& shown) = 0;
  virtual std::unique_ptr<WritableFile> open_new_version(const std::string& path, const std::string& shown) = 0;
  // Puts `from` in the place of `to` in one step, durably. Failures name `to`.
  virtual void replace(const std::string& from, const std::string& to) = 0;
  virtual std::optional<Lock> try_lock(const std::string& path) = 0;
};

// The machine's own file system.
Disk& system_disk();

}  // namespace files
