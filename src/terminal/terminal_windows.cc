#include <windows.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "terminal/terminal.h"
#include "runtime/wide.h"
#include "text/utf16.h"
#include "text/utf8.h"

// A console is read and written in UTF-16, so every character comes through
// whatever its code page. A pipe or a file is written in UTF-8; what comes in
// on one is UTF-16 when it starts with a UTF-16 byte-order mark, as Notepad's
// "Unicode" and PowerShell 5.1's Out-File write, and otherwise UTF-8 when it is
// valid UTF-8, or else text in the console's code page, as cmd's echo or type
// send it.
namespace terminal {
namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Text read past the end of the line handed out, kept for the next line.
// Only the console side reads.
std::string& unread() {
  static std::string rest;
  return rest;
}

// Input from a pipe or a file as it is read: its first two bytes tell
// whether it is UTF-16, which is handed on as UTF-8; any other input is handed
// on as it comes.
class Redirected {
 public:
  // Appends what one read gives; false at the end of the input.
  bool read_more(HANDLE input, std::string& into) {
    char buffer[4096];
    DWORD count = 0;
    const bool more = ReadFile(input, buffer, sizeof buffer, &count, nullptr) && count > 0;
    std::string_view bytes(buffer, more ? count : 0);
    const std::size_t before = into.size();
    std::string start;
    if (!told_) {
      start_.append(bytes);
      if (more && start_.size() < 2) return true;  // the mark may come in two reads
      told_ = true;
      start = std::move(start_);
      if (const std::optional<utf16::ByteOrder> order = utf16::byte_order_mark(start)) {
        utf16_.emplace(*order);
        start.erase(0, 2);
      }
      bytes = start;
    }
    if (!utf16_) {
      into.append(bytes);
    } else {
      into += utf16_->decode(bytes);
      if (!more) into += utf16_->finish();
    }
    // What the end of the input left over is read as a read of its own.
    return more || into.size() > before;
  }

 private:
  std::string start_;  // the first bytes, until there are two to tell by
  bool told_ = false;
  std::optional<utf16::Decoder> utf16_;
};

// Appends what one read gives; false at the end of the input.
bool read_more(HANDLE input, std::string& into) {
  if (!is_console(input)) {
    static Redirected redirected;
    return redirected.read_more(input, into);
  }
  wchar_t buffer[1024];
  DWORD count = 0;
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const bool read = ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &count, nullptr);
    // Ctrl-C at a prompt ends the read with nothing, before the Ctrl
    // handler's thread ends the program: read on meanwhile, so that the
    // handler ends it with 130 and the only line end is its own. Where the
    // program was started to ignore Ctrl-C, no handler comes and the prompt goes on.
    if (count == 0 && GetLastError() == ERROR_OPERATION_ABORTED) continue;
    if (!read || count == 0) return false;
    break;
  }
  // Ctrl+Z at the start of a line is the console's end of input.
  if (buffer[0] == L'\x1A' && into.empty()) return false;
  into += wide::to_utf8({buffer, count});
  return true;
}

// A line read from a pipe or a file, as UTF-8. Without a console the input
// is taken to be in the ANSI code page, as other programs write files.
std::string from_pipe(std::string line) {
  if (utf8::is_valid(line)) return line;
  const UINT code_page = GetConsoleCP();
  return wide::to_utf8(wide::from_code_page(code_page != 0 ? code_page : GetACP(), line));
}

}  // namespace

void put(std::string_view text) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(output)) {
    std::wstring wide = wide::from_utf8(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(output, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr)) return;
      rest.remove_prefix(written);
    }
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
    text.remove_prefix(written);
  }
}

std::optional<std::string> get_line() {
  std::string& line = unread();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  static bool at_start = true;
  size_t end;
  while ((end = line.find('\n')) == std::string::npos) {
    if (!read_more(input, line)) {
      if (line.empty()) return std::nullopt;
      end = line.size();  // a last line without a line feed
      break;
    }
  }
  std::string taken = line.substr(0, end);
  line.erase(0, std::min(end + 1, line.size()));
  if (is_console(input)) return taken;
  // A byte-order mark at the start of redirected input is no part of the first line.
  if (std::exchange(at_start, false) && taken.starts_with("\xEF\xBB\xBF")) taken.erase(0, 3);
  return from_pipe(std::move(taken));
}

bool is_console() { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }

std::size_t columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// Consoles of today take escape sequences once asked to; older ones refuse.
bool takes_escapes() {
  static const bool enabled = [] {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(output, &mode) && SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }();
  return enabled;
}

bool at_line_start() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) && info.dwCursorPosition.X == 0;
}

void start_prompt() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!is_console(input)) return;
  // Keys typed while the program was busy wait in the console's input,
  // unshown; so would the rest of a read that handed more than one line.
  FlushConsoleInputBuffer(input);
  unread().clear();
}

// The console echoes keys only as a read takes them, and a read waits only at a prompt.
void hush_input() {}
void restore_input() {}

void pause_a_millisecond() { Sleep(1); }

}  // namespace terminal
