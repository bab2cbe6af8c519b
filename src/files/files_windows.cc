#include <windows.h>

#include <io.h>

#include <algorithm>
#include <fcntl.h>
#include <initializer_list>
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
// download still announces it when it creates it. A file in the folder's
// place takes no books either.
bool takes_folder(const wchar_t* folder) {
  if (GetDriveTypeW(std::wstring(folder, 3).c_str()) != DRIVE_FIXED) return false;
  if (!CreateDirectoryW(folder, nullptr)) {
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const DWORD found = GetFileAttributesW(folder);
    return found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  RemoveDirectoryW(folder);
  return true;
}

// An indexer or a virus scanner may hold a new file for a moment, and a
// reader's program a book file for longer: what such a holder refuses is
// tried again for about a second (ten tries, 100 ms apart). False when it
// still fails; GetLastError() tells why.
template <typename Attempt>
bool patiently(Attempt attempt, std::initializer_list<DWORD> busy) {
  for (int tries = 0;; ++tries) {
    if (attempt()) return true;
    const DWORD error = GetLastError();
    if (tries == 10 || std::find(busy.begin(), busy.end(), error) == busy.end()) return false;
    Sleep(100);
  }
}

// What another program that holds the file still refused: the reader is
// asked to close it. A book file that could not be written is downloaded
// again; a file that could not be removed is not always a reason to (after a
// merge that was done, the book is whole, and the next download of the title
// removes the folder), so its advice stops at closing the program.
constexpr std::string_view close_and_download_again = "可能有其他程序正在使用它,请关闭该程序后重新下载";
constexpr std::string_view close_it = "可能有其他程序正在使用它,请关闭该程序";

[[noreturn]] void fail_held(std::string_view what, const std::string& path, DWORD error, std::string_view advice) {
  files::fail(what, path, wide::describe(error), advice);
}

// Does what a holder may refuse, patiently; throws Failure naming the path
// when it still fails, with the advice when a holder refused it.
template <typename Attempt>
void patiently_or_fail(Attempt attempt, std::initializer_list<DWORD> busy, std::string_view what,
                       const std::string& path, std::string_view advice) {
  if (patiently(attempt, busy)) return;
  const DWORD error = GetLastError();
  if (std::find(busy.begin(), busy.end(), error) != busy.end()) fail_held(what, path, error, advice);
  fail(what, path, error);
}

void remove_patiently(const std::string& path, const std::wstring& wide, bool folder) {
  patiently_or_fail([&] { return folder ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str()); },
                    {ERROR_SHARING_VIOLATION, ERROR_DIR_NOT_EMPTY}, "无法删除", path, close_it);
}

// What a reader may have set on a book file that its new version keeps.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Copies the bytes of the file `from` to the end of the open file `to`.
void copy_bytes(const std::string& from, HANDLE to, const std::string& shown) {
  constexpr DWORD everyone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE opened = CreateFileW(wide_path(from).c_str(), GENERIC_READ, everyone, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) fail("无法读取文件", shown);
  const Handle source(opened);
  std::string buffer(1 << 20, '\0');
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) {
      fail("无法读取文件", shown);
    }
    if (count == 0) return;
    DWORD written = 0;
    if (!WriteFile(to, buffer.data(), count, &written, nullptr) || written != count) fail("无法写入文件", shown);
  }
}

// Windows' device names, in any case: a file of such a name, whatever its
// extension, is the device. COM and LPT take a digit or a superscript 1, 2 or 3.
bool is_device(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');  // ASCII only, whatever the C locale
  }
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return true;
  }
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(upper).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\u00B9" || number == "\u00B2" ||
         number == "\u00B3";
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
  // Windows takes a name for a device by what comes before its first dot,
  // less trailing spaces.
  std::string_view stem = std::string_view(name).substr(0, name.find('.'));
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  if (is_device(stem)) return std::string(stem) + "_" + name.substr(stem.size());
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
  remove_patiently(path, wide, (found & FILE_ATTRIBUTE_DIRECTORY) != 0);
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

std::FILE* open_new_version(const std::string& path, const std::string& from, const std::string& shown) {
  // Hidden while it is built; it takes the book file's attributes when it
  // takes its place. The copy is made here, byte by byte, so that it never
  // carries the old file's read-only attribute.
  HANDLE made = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (made == INVALID_HANDLE_VALUE) fail("无法打开文件", shown);
  Handle file(made);
  if (!from.empty()) copy_bytes(from, file.get(), shown);
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file.get()), _O_APPEND | _O_BINARY);
  if (descriptor == -1) fail("无法打开文件", shown);
  (void)file.release();  // the descriptor owns it now
  std::FILE* stream = _fdopen(descriptor, "ab");
  if (stream == nullptr) {
    _close(descriptor);
    fail("无法打开文件", shown);
  }
  return stream;
}

bool is_read_only(const std::string& path) {
  const DWORD found = attributes(path);
  return found != INVALID_FILE_ATTRIBUTES && (found & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
                                                 FILE_ATTRIBUTE_READONLY;
}

std::string comparable_name(std::string_view name) {
  // NTFS tells names apart regardless of case: the name in capitals, as the
  // invariant locale makes them (close to the file system's own table).
  std::wstring wide_name = wide::from_utf8(name);
  if (wide_name.empty()) return {};
  std::wstring capitals(wide_name.size(), L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide_name.data(),
                                   static_cast<int>(wide_name.size()), capitals.data(),
                                   static_cast<int>(capitals.size()), nullptr, nullptr, 0);
  return wide::to_utf8(length > 0 ? std::wstring_view(capitals).substr(0, length) : std::wstring_view(wide_name));
}

void start_writing_out(std::FILE*) {
  // Windows has no such hint; FlushFileBuffers in sync() writes it all.
}

void sync(std::FILE* file, const std::string& shown) {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) fail("无法写入文件", shown);
}

void replace(const std::string& from, const std::string& to) {
  // No longer hidden: the new version shows as a newly written file, with
  // what the reader had set on the old one.
  const DWORD old_attributes = attributes(to);
  const DWORD kept = old_attributes == INVALID_FILE_ATTRIBUTES ? 0 : old_attributes & kept_attributes;
  const std::wstring source = wide_path(from), target = wide_path(to);
  SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_ARCHIVE | kept);
  // A reader's program or a scanner that holds the book file refuses its
  // replacement with a sharing violation or "access denied".
  constexpr DWORD at_once_and_on_disk = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  patiently_or_fail([&] { return MoveFileExW(source.c_str(), target.c_str(), at_once_and_on_disk); },
                    {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED}, "无法写入文件", to, close_and_download_again);
}

void check_not_held(const std::string& path) {
  // Opened as its replacement needs it: read for the copy, deleted as the new
  // version takes its place. Any other failure to open it is left to the
  // replacement to meet and name.
  const std::wstring wide = wide_path(path);
  constexpr DWORD everyone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const auto opens = [&] {
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | DELETE, everyone, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const Handle closed_at_once(file);
    return true;
  };
  if (!patiently(opens, {ERROR_SHARING_VIOLATION}) && GetLastError() == ERROR_SHARING_VIOLATION) {
    fail_held("无法写入文件", path, ERROR_SHARING_VIOLATION, close_and_download_again);
  }
}

std::optional<std::intptr_t> take_lock(const std::string& path) {
  // Opened for this program alone; the system removes the file when the
  // handle closes, which it does itself for a program that is ended. A link
  // at that name is opened itself, so that its target is never what goes.
  const std::wstring wide = wide_path(path);
  const auto open = [&] {
    return CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  };
  HANDLE file = open();
  DWORD error = GetLastError();
  // No program holds a read-only lock file, since none could have opened it
  // so: one left behind read-only is made writable and taken.
  if (file == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) {
    const DWORD found = attributes(path);
    constexpr DWORD kind = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    const DWORD writable = found & ~FILE_ATTRIBUTE_READONLY;
    if (found != INVALID_FILE_ATTRIBUTES && (found & kind) == FILE_ATTRIBUTE_READONLY &&
        SetFileAttributesW(wide.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL)) {
      file = open();
      error = GetLastError();
    }
  }
  if (file != INVALID_HANDLE_VALUE) return reinterpret_cast<std::intptr_t>(file);
  if (error == ERROR_SHARING_VIOLATION) return std::nullopt;
  files::fail("无法打开文件", path, wide::describe(error), "请删除该文件后重新下载");
}

void drop_lock(const std::string&, std::intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace native
}  // namespace files
