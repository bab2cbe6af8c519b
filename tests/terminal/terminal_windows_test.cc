#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include "terminal/console_lines.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/startup.h"

namespace terminal {
namespace {

// Standard input and output on pipes, as when the program is driven by another.
class PipedTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePipe(&input_read_, &input_write_, nullptr, 0));
    ASSERT_TRUE(CreatePipe(&output_read_, &output_write_, nullptr, 1 << 16));
    saved_input_ = GetStdHandle(STD_INPUT_HANDLE);
    saved_output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, input_read_);
    SetStdHandle(STD_OUTPUT_HANDLE, output_write_);
  }
  void TearDown() override {
    SetStdHandle(STD_INPUT_HANDLE, saved_input_);
    SetStdHandle(STD_OUTPUT_HANDLE, saved_output_);
    for (HANDLE pipe : {input_read_, input_write_, output_read_, output_write_}) {
      if (pipe != nullptr) CloseHandle(pipe);
    }
  }
  void type_and_close(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(input_write_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(input_write_);
    input_write_ = nullptr;
  }
  std::string written() {
    char buffer[4096];
    DWORD count = 0;
    ReadFile(output_read_, buffer, sizeof buffer, &count, nullptr);
    return std::string(buffer, count);
  }

  HANDLE input_read_ = nullptr, input_write_ = nullptr, output_read_ = nullptr, output_write_ = nullptr;
  HANDLE saved_input_ = nullptr, saved_output_ = nullptr;
};

// The byte-order mark an editor puts at the start of a UTF-8 file goes. A
// line that is not UTF-8 is text in the console's code page; without a
// console, as here, in the ANSI code page (1252 under wine's C locale).
// tests/wine has the console's own code page, 936, under cmd's chcp.
TEST_F(PipedTerminal, ReadsUtf8OrTextInTheAnsiCodePage) {
  ASSERT_EQ(GetConsoleCP(), 0u) << "runs without a console";
  ASSERT_EQ(GetACP(), 1252u);
  type_and_close("\xEF\xBB\xBF斗破苍穹\r\n\xE9t\xE9\r\n０\n\xEF\xBB\xBF\xFF");
  EXPECT_EQ(get_line(), "斗破苍穹\r");
  EXPECT_EQ(get_line(), "été\r");
  EXPECT_EQ(get_line(), "０");
  EXPECT_EQ(get_line(), "ï»¿ÿ");  // a last line without a line feed; only the input's start loses a mark
  EXPECT_EQ(get_line(), std::nullopt);
  put("⭐ 默认下载到\"D:\\DownBook\"\n");
  EXPECT_EQ(written(), "⭐ 默认下载到\"D:\\DownBook\"\n");
}

}  // namespace
}  // namespace terminal

namespace terminal {
namespace {

// Keys as the console's keyboard gives them: each pressed and let go.
void press(HANDLE input, wchar_t key, WORD virtual_key, DWORD control = 0) {
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
    event.bKeyDown = i == 0;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = virtual_key;
    event.uChar.UnicodeChar = key;
    event.dwControlKeyState = control;
  }
  DWORD written = 0;
  WriteConsoleInputW(input, records, 2, &written);
}

constexpr const char* needs_a_console = "needs a console of its own: tests/wine runs it on a pseudo-terminal";

// The console gets the keys from the test itself: Ctrl+Z typed on the
// terminal would not come through wine's console.
TEST(ConsoleInput, CtrlZAtTheStartOfALineEndsTheInput) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) GTEST_SKIP() << needs_a_console;
  for (wchar_t key : std::wstring(L"青石z\u2B50")) press(input, key, 0);
  press(input, L'\r', VK_RETURN);
  press(input, L'\x1A', 'Z', LEFT_CTRL_PRESSED);
  press(input, L'\r', VK_RETURN);
  EXPECT_EQ(get_line(), "青石z\u2B50\r");
  EXPECT_EQ(get_line(), std::nullopt);
}

COORD cursor(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  return info.dwCursorPosition;
}

// The console echoes the keys typed, Ctrl+Z and Enter too, and its cursor is
// then at the start of the next line; a console that echoes nothing leaves
// it after the prompt, and the end of the input ends that line. Either way
// the cursor is at the start of the line below the prompt's.
TEST(ConsoleInput, TheEndOfTheInputAtAPromptEndsItsLine) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) GTEST_SKIP() << needs_a_console;
  ASSERT_TRUE(console_lines::interactive());
  for (bool echo : {true, false}) {
    SCOPED_TRACE(echo);
    SetConsoleMode(input, echo ? mode | ENABLE_ECHO_INPUT : mode & ~ENABLE_ECHO_INPUT);
    SetConsoleCursorPosition(output, {0, 2});
    console_lines::write("请输入: ");
    const SHORT prompt_row = cursor(output).Y;
    ASSERT_NE(cursor(output).X, 0);
    press(input, L'\x1A', 'Z', LEFT_CTRL_PRESSED);
    press(input, L'\r', VK_RETURN);
    EXPECT_EQ(console_lines::read_line(), std::nullopt);
    EXPECT_EQ(cursor(output).X, 0);
    EXPECT_EQ(cursor(output).Y, prompt_row + 1);
  }
  SetConsoleMode(input, mode);
}

// A child of the test below: starts up and takes escape sequences, as the
// status line does, then ends by itself or waits for the Ctrl-C that ends it.
TEST(ConsoleModes, Child) {
  const char* end = std::getenv("DOWNBOOK_CONSOLE_CHILD");
  if (end == nullptr) GTEST_SKIP() << "runs only as the child of ConsoleModes.TheProgramsEndRestoresThem";
  startup::init();
  ASSERT_TRUE(takes_escapes());
  if (std::string_view(end) == "ctrl-c") Sleep(60000);
}

BOOL WINAPI ignore_ctrl_c(DWORD) { return TRUE; }

// A child that starts up as downbook.exe does and turns escape sequences on
// leaves the console's modes as it found them, whether it ends by itself or
// by Ctrl-C, for the programs that run in the console after it.
TEST(ConsoleModes, TheProgramsEndRestoresThem) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD input_mode = 0, output_mode = 0;
  if (!GetConsoleMode(input, &input_mode) || !GetConsoleMode(output, &output_mode)) GTEST_SKIP() << needs_a_console;
  ASSERT_EQ(output_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
  wchar_t self[MAX_PATH];
  ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=ConsoleModes.Child";
  SetConsoleCtrlHandler(ignore_ctrl_c, TRUE);  // the Ctrl-C for the child reaches this program too
  for (bool ctrl_c : {false, true}) {
    SCOPED_TRACE(ctrl_c);
    SetConsoleMode(output, output_mode);  // each case on its own, whatever the one before left
    SetEnvironmentVariableW(L"DOWNBOOK_CONSOLE_CHILD", ctrl_c ? L"ctrl-c" : L"end");
    STARTUPINFOW startup_info{};
    startup_info.cb = sizeof startup_info;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup_info,
                               &child));
    CloseHandle(child.hThread);
    if (ctrl_c) {
      DWORD mode = output_mode;
      for (int waited = 0; (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 && waited < 60000; waited += 10) {
        Sleep(10);
        GetConsoleMode(output, &mode);
      }
      EXPECT_NE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u) << "the child took no escapes";
      EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    }
    const DWORD waited = WaitForSingleObject(child.hProcess, 60000);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    EXPECT_EQ(status, ctrl_c ? 130u : 0u);
    DWORD input_after = 0, output_after = 0;
    GetConsoleMode(input, &input_after);
    GetConsoleMode(output, &output_after);
    EXPECT_EQ(input_after, input_mode);
    EXPECT_EQ(output_after, output_mode);
  }
  SetEnvironmentVariableW(L"DOWNBOOK_CONSOLE_CHILD", nullptr);
  SetConsoleCtrlHandler(ignore_ctrl_c, FALSE);
}

// The status line is cut to the console's width as it is when it is drawn.
// wine's console keeps the width it started with when the terminal it is shown
// on is resized, so the console is narrowed here as a Windows program can.
TEST(ConsoleWidth, TheStatusLineFollowsTheConsolesWidth) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output, &info)) GTEST_SKIP() << needs_a_console;
  ASSERT_EQ(info.srWindow.Right - info.srWindow.Left + 1, 80);
  EXPECT_EQ(console_lines::status_columns(), 78u);
  const SMALL_RECT narrow{0, 0, 39, static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top)};
  ASSERT_TRUE(SetConsoleWindowInfo(output, TRUE, &narrow));
  ASSERT_TRUE(SetConsoleScreenBufferSize(output, {40, info.dwSize.Y}));
  EXPECT_EQ(console_lines::status_columns(), 38u);
}

}  // namespace
}  // namespace terminal
