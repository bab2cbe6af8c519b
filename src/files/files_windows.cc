#include <windows.h>

#include <io.h>

#include <cctype>
#include <memory>

#include "runtime/failure.h"
#include "files/files.h"
#include "files/files_native.h"
#include "runtime/wide.h"

// Every whole path goes to the wide-character API in its long form
// ("\\?\C:\..."), so paths past 260 characters work.
namespace files {
namespace {

constexpr std::wstring_view long_prefix = L"\\\\?\\";

// A relative path, which the program itself never makes, goes as it is.
std::wstring long_form(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.starts_with(long_prefix)) return path;
  if (path.starts_with(L"\\\\")) return std::wstring(long_prefix) + L"UNC" + path.substr(1);
  if (path.size() >= 2 && path[1] == L':') return std::wstring(long_prefix) + path;
  return path;
}

std::wstring wide_path(const std::string& path) { return long_form(wide::from_utf8(path)); }

[[noreturn]] void fail(std::string_view what, const std::string& path, DWORD error = GetLastError()) {
  files::fail(what, path, wide::describe(error));
}

DWORD attributes(const std::string& path) { return GetFileAttributesW(wide_path(path).c_str()); }

struct FindClose {
  void operator()(HANDLE search) const { ::FindClose(search); }
};
using Search = std::unique_ptr<void, FindClose>;

struct CloseHandle {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, CloseHandle>;

bool is_dot_entry(const wchar_t* name) { return std::wstring_view(name) == L"." || std::wstring_view(name) == L".."; }

// Many machines have no D: drive, or one that takes no files: a disc drive,
// a read-only volume, or one whose access rights refuse the user. Only
// creating the folder tells; one made here goes again at once, so that the
// download still announces it when it creates it.
bool takes_folder(const wchar_t* folder) {
  if (GetDriveTypeW(std::wstring(folder, 3).c_str()) != DRIVE_FIXED) return false;
  if (!CreateDirectoryW(folder, nullptr)) return GetLastError() == ERROR_ALREADY_EXISTS;
  RemoveDirectoryW(folder);
  return true;
}

// An indexer or a virus scanner may hold a new file for a moment: its removal,
// and so its folder's, is tried again for about a second.
bool remove_patiently(const std::wstring& path, bool folder) {
  for (int attempt = 0;; ++attempt) {
    if (folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) return true;
    const DWORD error = GetLastError();
    if (attempt == 10 || (error != ERROR_SHARING_VIOLATION && error != ERROR_DIR_NOT_EMPTY)) return false;
    Sleep(100);
  }
}

}  // namespace

std::string download_root() {
  if (takes_folder(L"D:\\DownBook")) return "D:\\DownBook";
  std::wstring profile(GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0), L'\0');
  profile.resize(GetEnvironmentVariableW(L"USERPROFILE", profile.data(), static_cast<DWORD>(profile.size())));
  if (profile.empty()) return "D:\\DownBook";  // nowhere better: creating it reports why it fails
  return join(wide::to_utf8(profile), "DownBook");
}

std::string safe_name(std::string name) {
  constexpr std::string_view refused = "<>\"|?*";
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || refused.find(c) != std::string_view::npos) c = '_';
  }
  for (size_t end = name.size(); end > 0 && (name[end - 1] == '.' || name[end - 1] == ' '); --end) {
    name[end - 1] = '_';
  }
  std::string_view stem = std::string_view(name).substr(0, name.find('.'));
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  std::string device(stem);
  for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool numbered = device.size() == 4 && device[3] >= '1' && device[3] <= '9' &&
                        (device.starts_with("COM") || device.starts_with("LPT"));
  if (numbered || device == "CON" || device == "PRN" || device == "AUX" || device == "NUL") {
    return std::string(stem) + "_" + name.substr(stem.size());
  }
  return name;
}

bool exists(const std::string& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool is_directory(const std::string& path) {
  const DWORD found = attributes(path);
  return found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_link(const std::string& path) {
  const DWORD found = attributes(path);
  return found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void create_directory(const std::string& path) {
  if (!CreateDirectoryW(wide_path(path).c_str(), nullptr)) fail("无法创建文件夹", path);
}

std::vector<std::string> list_names(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  Search search(FindFirstFileExW((wide_path(folder) + L"\\*").c_str(), FindExInfoBasic, &entry,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (search.get() == INVALID_HANDLE_VALUE) {
    (void)search.release();
    fail("无法读取文件夹", folder);
  }
  do {
    if (!is_dot_entry(entry.cFileName)) names.push_back(wide::to_utf8(entry.cFileName));
  } while (FindNextFileW(search.get(), &entry));
  if (GetLastError() != ERROR_NO_MORE_FILES) fail("无法读取文件夹", folder);
  return names;
}

namespace native {

std::string last_error() { return wide::describe(GetLastError()); }

std::FILE* open(const std::string& path, const char* mode) {
  return _wfopen(wide_path(path).c_str(), wide::from_utf8(mode).c_str());
}

std::optional<std::uintmax_t> size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void remove_all(const std::string& path) {
  const DWORD found = attributes(path);
  if (found == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    fail("无法删除", path, error);
  }
  const std::wstring wide = wide_path(path);
  // A link to a folder is removed itself, never what it leads to.
  if ((found & FILE_ATTRIBUTE_DIRECTORY) != 0 && (found & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    for (const std::string& name : list_names(path)) remove_all(join(path, name));
  }
  if ((found & FILE_ATTRIBUTE_READONLY) != 0) {
    const DWORD writable = found & ~FILE_ATTRIBUTE_READONLY;
    SetFileAttributesW(wide.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL);
  }
  if (!remove_patiently(wide, (found & FILE_ATTRIBUTE_DIRECTORY) != 0)) fail("无法删除", path);
}

std::optional<std::string> final_path(const std::string& path) {
  // Opening without access rights follows every link; the system then names what it opened.
  HANDLE opened = CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
  const Handle file(opened);
  std::wstring found(GetFinalPathNameByHandleW(file.get(), nullptr, 0, FILE_NAME_NORMALIZED), L'\0');
  found.resize(
      GetFinalPathNameByHandleW(file.get(), found.data(), static_cast<DWORD>(found.size()), FILE_NAME_NORMALIZED));
  if (found.empty()) return std::nullopt;
  return wide::to_utf8(found);
}

void copy_file(const std::string& from, const std::string& to, const std::string& shown) {
  if (!CopyFileW(wide_path(from).c_str(), wide_path(to).c_str(), TRUE)) fail("无法写入文件", shown);
}

void start_writing_out(std::FILE*) {
  // Windows has no such hint; FlushFileBuffers in sync() writes it all.
}

void sync(std::FILE* file, const std::string& shown) {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) fail("无法写入文件", shown);
}

void replace(const std::string& from, const std::string& to) {
  constexpr DWORD at_once_and_on_disk = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (!MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), at_once_and_on_disk)) fail("无法写入文件", to);
}

std::optional<std::intptr_t> take_lock(const std::string& path) {
  // Opened for this program alone; the system removes the file when the
  // handle closes, which it does itself for a program that is ended.
  HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file != INVALID_HANDLE_VALUE) return reinterpret_cast<std::intptr_t>(file);
  if (GetLastError() == ERROR_SHARING_VIOLATION) return std::nullopt;
  fail("无法打开文件", path);
}

void drop_lock(const std::string&, std::intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace native
}  // namespace files
