#pragma once
// The file system as the book folder uses it, behind one interface: tests put
// a disk of their own in its place to make it full, refuse a flush, a rename
// or a file, in-process and on both builds.
#include <cstdint>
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
  // The size of a file in bytes; nothing when it cannot be told.
  virtual std::optional<std::uintmax_t> size(const std::string& path) = 0;
  // A file this user may not write to: on Windows one with the read-only
  // attribute, elsewhere one whose permissions refuse this user.
  virtual bool is_read_only(const std::string& path) = 0;
  // Throws Failure naming the file, as replace() would with `path` as its
  // `to`, when another program holds the file so that it could not be
  // replaced: on Windows one opened without leave to read or delete it, still
  // so after about a second. A holder that allows both may still refuse the
  // replacement, which says so then; elsewhere no holder stops one.
  virtual void check_not_held(const std::string& path) = 0;
  // A text file opened for appending, created when missing.
  virtual std::unique_ptr<WritableFile> open_append(const std::string& path) = 0;
  // For a new version of `shown` built in the file `path`: made there as a
  // new file, never through a link nor over an entry that is already there
  // (on Windows hidden), holding a copy of the file `from` unless `from` is
  // empty, and opened for appending with its text heading for the disk as it
  // goes. Failures name `shown`.
  virtual std::unique_ptr<WritableFile> open_new_version(const std::string& path, const std::string& from,
                                                         const std::string& shown) = 0;
  // Puts `from` in the place of `to` in one step, durably. Failures name `to`.
  virtual void replace(const std::string& from, const std::string& to) = 0;
  virtual std::optional<Lock> try_lock(const std::string& path) = 0;
};

// A disk that hands every call on to another, its target: a disk that
// changes or watches a few calls derives from it and overrides only those (a
// test's that breaks them, the merge's that notes how far its new book got).
class DiskWrapper : public Disk {
 public:
  explicit DiskWrapper(Disk& target) : target_(target) {}

  bool exists(const std::string& path) override { return target_.exists(path); }
  bool is_directory(const std::string& path) override { return target_.is_directory(path); }
  bool is_link(const std::string& path) override { return target_.is_link(path); }
  std::optional<std::string> final_path(const std::string& path) override { return target_.final_path(path); }
  void create_directory(const std::string& path) override { target_.create_directory(path); }
  void remove_tree(const std::string& path) override { target_.remove_tree(path); }
  std::vector<std::string> list_names(const std::string& folder) override { return target_.list_names(folder); }
  std::string read_bytes(const std::string& path) override { return target_.read_bytes(path); }
  std::optional<std::uintmax_t> size(const std::string& path) override { return target_.size(path); }
  bool is_read_only(const std::string& path) override { return target_.is_read_only(path); }
  void check_not_held(const std::string& path) override { target_.check_not_held(path); }
  std::unique_ptr<WritableFile> open_append(const std::string& path) override { return target_.open_append(path); }
  std::unique_ptr<WritableFile> open_new_version(const std::string& path, const std::string& from,
                                                 const std::string& shown) override {
    return target_.open_new_version(path, from, shown);
  }
  void replace(const std::string& from, const std::string& to) override { target_.replace(from, to); }
  std::optional<Lock> try_lock(const std::string& path) override { return target_.try_lock(path); }

 private:
  Disk& target_;
};

// The machine's own file system.
Disk& system_disk();

}  // namespace files
