/*
 * Builds a wine prefix for each machine by hard-linking a shared template, then turns command
 * lines into commands that run inside it. The constructor copies the prefix, links D:, finds the
 * profile folder and, for an unprivileged machine started by root, hands ownership over last so
 * that it covers what was made before. Commands take their variables from environment(), so
 * programs and the final wineserver call reach the same prefix. Registry changes are made by
 * appending text to the prefix's own user.reg.
 */
#include "wine/wine_machine.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#ifndef DOWNBOOK_WINDOWS_EXE
#error "DOWNBOOK_WINDOWS_EXE must name the built downbook.exe"
#endif

namespace fs = std::filesystem;

namespace wine {
namespace {

// Made once, by the first test of the run that needs it; every machine copies it.
const std::string& template_prefix() {
  // A throw in here leaves the static unset, so the next call tries again.
  static const std::string prefix = [] {
    const fake::Transcript made = fake::run_command(
        {{DOWNBOOK_WINE_SH, DOWNBOOK_WINE_TEMPLATE}, {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp"}}, "",
        std::chrono::seconds(300));
    if (made.exit_status != 0) throw std::runtime_error("no wine prefix: " + made.errors);
    return std::string(DOWNBOOK_WINE_TEMPLATE);
  }();
  return prefix;
}

// The files stay shared with the template, but the registry files are copied:
// the wine server rewrites them in place.
void copy_prefix(const fs::path& from, const fs::path& to) {
  // Hard links cannot cross file systems, so the template and the machine's folder must share one.
  // Symlinks are copied as links, since following those in dosdevices would copy whole drives.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                         fs::copy_options::create_hard_links);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    if (entry.path().extension() != ".reg") continue;
    const fs::path copy = to / entry.path().filename();
    // The name is still a hard link to the template's file: writing through it would change the
    // template, and copy_file refuses an existing target.
    fs::remove(copy);
    fs::copy_file(entry.path(), copy);
  }
}

// Directory order is unspecified, so the answer is definite only while one entry besides Public
// exists.
std::string only_user(const fs::path& users) {
  for (const fs::directory_entry& entry : fs::directory_iterator(users)) {
    if (entry.path().filename() != "Public") return entry.path().filename();
  }
  throw std::runtime_error("no user in " + users.string());
}

// Lowest byte first, each with a trailing comma: 0x46 gives "46,00,00,00,".
std::string hex_dword(unsigned value) {
  char bytes[16];
  std::snprintf(bytes, sizeof bytes, "%02x,%02x,%02x,%02x,", value & 0xff, (value >> 8) & 0xff,
                (value >> 16) & 0xff, value >> 24);
  return bytes;
}

// A byte count, then the bytes without a terminator: "ab" gives "02,00,00,00,61,62,", and empty
// text gives just the zero count.
std::string hex_text(const std::string& text) {
  std::string out = hex_dword(static_cast<unsigned>(text.size()));
  char byte[8];
  for (unsigned char c : text) {
    std::snprintf(byte, sizeof byte, "%02x,", c);
    out += byte;
  }
  return out;
}

// lchown changes a link itself, not what it leads to, which matters for the drive links.
void give_to_nobody(const fs::path& path) {
  if (::lchown(path.c_str(), fake::nobody, fake::nobody) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " away");
  }
}

// The prefix made nobody's: its folders (its files stay the template's, read
// only), its registry and the drives; the template's note of its wine
// server's folder, which only root may read, goes.
void give_prefix_to_nobody(const fs::path& prefix) {
  give_to_nobody(prefix);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix)) {
    // is_directory() follows links, hence the second test. Other files are skipped because a hard
    // link shares its owner with the template.
    if (entry.is_directory() && !entry.is_symlink()) give_to_nobody(entry.path());
    if (entry.path().extension() == ".reg" || entry.path().parent_path().filename() == "dosdevices") {
      give_to_nobody(entry.path());
    }
  }
  fs::remove(prefix / "wineserver");
}

}  // namespace

Machine::Machine(bool with_d_drive, User user)
    : prefix_(folder_.path() + "/prefix"), d_drive_(folder_.path() + "/d") {
  copy_prefix(template_prefix(), prefix_);
  fs::create_directory(d_drive_);
  if (with_d_drive) fs::create_directory_symlink(d_drive_, prefix_ + "/dosdevices/d:");
  const std::string profile_user = only_user(prefix_ + "/drive_c/users");
  profile_ = prefix_ + "/drive_c/users/" + profile_user;
  profile_path_ = "C:\\users\\" + profile_user;
  // Only root can give files away; any other tester is already bound by permissions and runs the
  // programs directly.
  if (user == User::unprivileged && ::geteuid() == 0) {
    unprivileged_ = true;
    give_prefix_to_nobody(prefix_);
    give_to_nobody(folder_.path());
    give_to_nobody(d_drive_);
  }
}

Machine::~Machine() {
  // Runs before folder_ is destroyed, while the prefix still exists, and as the user who owns the
  // server.
  fake::Command stop{{"wineserver", "-k"}, environment()};
  if (unprivileged_) stop = fake::unprivileged(stop, d_drive_);
  fake::run_command(stop, "", std::chrono::seconds(30));
}

void Machine::map_d_drive(const std::string& folder) {
  // Creating a link fails on an existing name; removing a missing one does not, so this also works
  // on a machine made without D:.
  fs::remove(prefix_ + "/dosdevices/d:");
  fs::create_directory_symlink(folder, prefix_ + "/dosdevices/d:");
}

void Machine::set_system_proxy(const std::string& proxy, const std::string& bypass, const std::string& script) {
  // Version, change counter, flags (direct; through the proxy; through the
  // script), the proxy list, the bypass list, the script's address.
  const unsigned flags = 0x1 | (proxy.empty() ? 0 : 0x2) | (script.empty() ? 0 : 0x4);
  std::string value = hex_dword(0x46) + hex_dword(1) + hex_dword(flags) + hex_text(proxy) + hex_text(bypass) +
                      hex_text(script);
  // Drops the last comma, which would leave the hex list open.
  value.pop_back();
  std::ofstream user_reg(prefix_ + "/user.reg", std::ios::app);
  user_reg << "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Internet Settings\\\\Connections] 0\n"
           << "\"DefaultConnectionSettings\"=hex:" << value << "\n";
}

std::vector<std::string> Machine::environment() const {
  return {"WINEPREFIX=" + prefix_, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
          "HOME=" + folder_.path(), "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
}

fake::Command Machine::command(std::vector<std::string> argv, const std::string& http_proxy) const {
  argv.insert(argv.begin(), "wine");
  fake::Command command{std::move(argv), environment()};
  if (!http_proxy.empty()) command.env.push_back("http_proxy=" + http_proxy);
  // What the tests put on D: becomes nobody's too.
  return unprivileged_ ? fake::unprivileged(std::move(command), d_drive_) : command;
}

fake::Transcript Machine::run(const std::string& input, const std::string& http_proxy,
                              std::chrono::seconds limit) {
  return fake::run_command(command({DOWNBOOK_WINDOWS_EXE}, http_proxy), input, limit);
}

fake::Command in_console_modes(fake::Command command) {
  // sh takes the first original argument as $0 and the rest as $@, so the quoted pair restores the
  // command unchanged. exec puts the program in the shell's place, and a failing stty keeps it
  // from starting.
  command.argv.insert(command.argv.begin(),
                      {"sh", "-c", "stty -echo -icanon -iexten -icrnl -ixon && exec \"$0\" \"$@\""});
  return command;
}

}  // namespace wine
