#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "console/download_pass.h"
#include "wine/wine_machine.h"

namespace downbook_test {
namespace {

std::string proxy_host_port(const std::string& address) { return address.substr(std::string("http://").size()); }

// WinHTTP's look-ups, in its trace: the address each was asked about.
std::vector<std::string> proxy_lookups(const std::string& trace) {
  std::vector<std::string> asked;
  for (size_t at = 0; (at = trace.find(":WinHttpGetProxyForUrl ", at)) != std::string::npos; ++at) {
    asked.push_back(trace.substr(at, trace.find('\n', at) - at));
  }
  return asked;
}

fake::Command traced(fake::Command command, const std::string& channels) {
  std::replace_if(command.env.begin(), command.env.end(),
                  [](const std::string& entry) { return entry.starts_with("WINEDEBUG="); }, "WINEDEBUG=" + channels);
  return command;
}

class WindowsFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DOWNBOOK_WINDOWS_EXE)) {
      GTEST_SKIP() << "no " DOWNBOOK_WINDOWS_EXE ": cmake --preset windows && cmake --build --preset windows";
    }
  }

  fake::NovelSite site_;
};

TEST_F(WindowsFlow, ABookLandsOnDriveDWithWindowsLineEnds) {
  fake::FakeBook book = sample_book(12345, "斗破苍穹", 25);
  site_.add_book(book);
  wine::Machine machine(true);
  const fake::Transcript transcript = machine.run("斗破苍穹\n0\n", site_.proxy());
  TranscriptReader reader(transcript.output);
  expect_download_pass(reader, "D:\\DownBook", book, "斗破苍穹", false);
  reader.expect(expected::pass_start_in("D:\\DownBook"));
  reader.expect_end();
  EXPECT_EQ(transcript.exit_status, 0);
  EXPECT_EQ(transcript.errors, "");

  EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/斗破苍穹.txt"), windows_book(book));
  EXPECT_FALSE(fs::exists(machine.d_drive() + "/DownBook/斗破苍穹"));
}

// However a page ends the lines of its text, each is one CR LF in the book:
// the same text as the POSIX build's.
TEST_F(WindowsFlow, EachLineEndOfAPageIsOneLineEndInTheBook) {
  fake::FakeBook book = line_ends_book(14, "行尾");
  site_.add_book(book);
  wine::Machine machine(true);
  TranscriptReader reader(machine.run("行尾\n0\n", site_.proxy()).output);
  expect_download_pass(reader, "D:\\DownBook", book, "行尾", false);
  EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/行尾.txt"), windows_book(book));
}

TEST_F(WindowsFlow, WithoutDriveDBooksGoToTheProfileFolder) {
  fake::FakeBook book = sample_book(3, "雪中", 2);
  site_.add_book(book);
  wine::Machine machine(false);
  const std::string root = machine.profile_path() + "\\DownBook";
  TranscriptReader reader(machine.run("雪中\n0\n", site_.proxy()).output);
  expect_download_pass(reader, root, book, "雪中", false);
  reader.expect(expected::pass_start_in(root));
  EXPECT_EQ(files::read_bytes(machine.profile() + "/DownBook/雪中.txt"), windows_book(book));
}

TEST_F(WindowsFlow, TitlesWindowsRefusesAndPathsPast260CharactersDownload) {
  const std::string long_title(250, 'L');  // D:\DownBook\LLL...\00001.txt is 272 characters
  const struct {
    fake::FakeBook book;
    std::string folder;
  } cases[] = {
      {sample_book(1, "为什么?", 2), "为什么_"},
      {sample_book(2, "CON", 2), "CON_"},
      {sample_book(6, "COM¹", 2), "COM¹_"},
      {sample_book(4, long_title, 2), long_title},
  };
  std::string input;
  for (const auto& c : cases) {
    site_.add_book(c.book);
    input += c.book.title + "\n0\n";
  }
  wine::Machine machine(true);
  TranscriptReader reader(machine.run(input, site_.proxy()).output);
  bool root_exists = false;
  for (const auto& c : cases) {
    expect_download_pass(reader, "D:\\DownBook", c.book, c.folder, std::exchange(root_exists, true));
    EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/" + c.folder + ".txt"), windows_book(c.book))
        << c.folder;
  }
}

TEST_F(WindowsFlow, WithoutProxyVariablesTheSystemProxySettingIsUsed) {
  fake::FakeBook book = sample_book(5, "代理", 3);
  site_.add_book(book);
  wine::Machine machine(true);
  machine.set_system_proxy(proxy_host_port(site_.proxy()), "<local>;*.elsewhere.example");
  TranscriptReader reader(machine.run("代理\n0\n", "").output);
  expect_download_pass(reader, "D:\\DownBook", book, "代理", false);
  EXPECT_EQ(site_.requests().size(), 2u + book.chapters.size());
}

// The system's automatic configuration script, fetched from the fake site,
// sends the site's host through the fake site and everything else directly:
// its answer wins over the manual proxy, which here answers nothing. The
// site's address is asked about once for all its pages (in wine's trace of
// WinHTTP).
TEST_F(WindowsFlow, TheSystemsConfigurationScriptChoosesTheProxy) {
  fake::FakeBook book = sample_book(12, "脚本", 3);
  site_.add_book(book);
  site_.route("/proxy.pac", fake::page("function FindProxyForURL(url, host) {\n"
                                       "  if (host == \"www.shuku.example\") return \"PROXY " +
                                       proxy_host_port(site_.proxy()) + "\";\n  return \"DIRECT\";\n}\n"));
  fake::Server manual([](const fake::Request&) {
    fake::Response refusal;
    refusal.status = 502;
    return refusal;
  });
  wine::Machine machine(true);
  machine.set_system_proxy(proxy_host_port(manual.address()), "", site_.proxy() + "/proxy.pac");
  const fake::Transcript transcript = fake::run_command(
      traced(machine.command({DOWNBOOK_WINDOWS_EXE}, ""), "trace+winhttp"), "脚本\n0\n", std::chrono::seconds(180));
  TranscriptReader reader(transcript.output);
  expect_download_pass(reader, "D:\\DownBook", book, "脚本", false);
  EXPECT_EQ(manual.requests().size(), 0u);
  const std::vector<std::string> asked = proxy_lookups(transcript.errors);
  ASSERT_EQ(asked.size(), 1u) << transcript.errors.substr(0, 4000);
  EXPECT_NE(asked[0].find("L\"http://www.shuku.example/\""), std::string::npos) << asked[0];
}

// A book page whose links lack their leading "/" makes a host of every
// chapter ("www.shuku.example7.html"). 16 sites are asked about, the site's
// own first; the chapters past them take the manual proxy, without a
// look-up. The script and the manual setting both lead to the fake site,
// which knows no such chapter.
TEST_F(WindowsFlow, OddChapterAddressesStartAtMost16LookUps) {
  fake::FakeBook book = sample_book(15, "相对", 40);
  site_.add_book(book);
  std::string page = fake::book_page(book);
  for (size_t at = 0; (at = page.find("href=\"/shu/15/", at)) != std::string::npos;) page.erase(at + 6, 8);
  site_.route("/shu/15.html", fake::page(fake::gbk(page)));
  site_.route("/all.pac", fake::page("function FindProxyForURL(url, host) { return \"PROXY " +
                                     proxy_host_port(site_.proxy()) + "\"; }\n"));
  wine::Machine machine(true);
  machine.set_system_proxy(proxy_host_port(site_.proxy()), "", site_.proxy() + "/all.pac");
  const fake::Transcript transcript = fake::run_command(
      traced(machine.command({DOWNBOOK_WINDOWS_EXE}, ""), "trace+winhttp"), "相对\n0\n", std::chrono::seconds(180));
  EXPECT_EQ(transcript.exit_status, 0) << transcript.output;
  EXPECT_NE(transcript.output.find("有 40 章下载失败"), std::string::npos) << transcript.output;
  const std::vector<std::string> asked = proxy_lookups(transcript.errors);
  ASSERT_EQ(asked.size(), 16u) << transcript.errors.substr(0, 4000);
  EXPECT_NE(asked[0].find("L\"http://www.shuku.example/\""), std::string::npos) << asked[0];
  size_t chapters_through_the_site = 0;
  for (const fake::Request& request : site_.requests()) {
    chapters_through_the_site += request.host.starts_with("www.shuku.example") && request.host.ends_with(".html");
  }
  EXPECT_EQ(chapters_through_the_site, 40u);
}

// An https proxy variable alone is no proxy for the http site: the system
// setting still serves it. Reached directly, its host would not resolve.
TEST_F(WindowsFlow, AnHttpsProxyVariableAloneLeavesTheSystemProxyToTheSite) {
  fake::FakeBook book = sample_book(13, "代理二", 2);
  site_.add_book(book);
  fake::Server https_proxy([](const fake::Request&) {
    fake::Response refusal;
    refusal.status = 502;
    return refusal;
  });
  wine::Machine machine(true);
  machine.set_system_proxy(proxy_host_port(site_.proxy()), "");
  fake::Command command = machine.command({DOWNBOOK_WINDOWS_EXE}, "");
  command.env.push_back("HTTPS_PROXY=" + https_proxy.address());
  TranscriptReader reader(fake::run_command(command, "代理二\n0\n", std::chrono::seconds(180)).output);
  expect_download_pass(reader, "D:\\DownBook", book, "代理二", false);
  EXPECT_EQ(https_proxy.requests().size(), 0u);
}

// A script that gives no answer leaves the manual proxy: one that is not
// there, one that is no script, and one whose server sends it a byte a
// second, which would hold the program for days without the bound on the
// look-up.
TEST_F(WindowsFlow, WithoutTheScriptsAnswerTheManualProxyServes) {
  fake::Response trickling = fake::page(std::string(100000, ' '));
  trickling.trickle_per_second = 1;
  const struct {
    const char* name;
    std::optional<fake::Response> script;
  } cases[] = {
      {"missing", std::nullopt},
      {"not a script", fake::page("<html>no script here</html>")},
      {"trickling", trickling},
  };
  int number = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string title = "回退" + std::to_string(++number);
    fake::FakeBook book = sample_book(number, title, 2);
    site_.add_book(book);
    const std::string path = "/" + std::to_string(number) + ".pac";
    if (c.script) site_.route(path, *c.script);
    wine::Machine machine(true);
    machine.set_system_proxy(proxy_host_port(site_.proxy()), "", site_.proxy() + path);
    const fake::Transcript transcript = machine.run(title + "\n0\n", "", std::chrono::seconds(120));
    TranscriptReader reader(transcript.output);
    expect_download_pass(reader, "D:\\DownBook", book, title, false);
    EXPECT_EQ(transcript.exit_status, 0);
  }
}

// Windows looks for a DLL that is no KnownDLL beside the exe first, as wine
// does with native DLLs preferred: none of the exe's may come from there.
TEST_F(WindowsFlow, DllsPlantedBesideTheExeAreNotLoaded) {
  if (!fs::exists(DOWNBOOK_PLANTED_DLL)) GTEST_SKIP() << "no " DOWNBOOK_PLANTED_DLL;
  fake::FakeBook book = sample_book(9, "植入", 2);
  site_.add_book(book);
  wine::Machine machine(true);
  machine.set_system_proxy(proxy_host_port(site_.proxy()), "");  // winhttp.dll reads it
  const std::string folder = machine.d_drive() + "/Downloads";
  fs::create_directory(folder);
  fs::copy_file(DOWNBOOK_WINDOWS_EXE, folder + "/downbook.exe");
  const char* planted[] = {"winhttp", "crypt32", "bcrypt", "secur32"};
  std::string native_first = "WINEDLLOVERRIDES=mscoree,mshtml=";
  for (const char* dll : planted) {
    fs::copy_file(DOWNBOOK_PLANTED_DLL, folder + "/" + dll + ".dll");
    native_first += std::string(";") + dll + "=n,b";
  }
  fake::Command command = machine.command({"D:\\Downloads\\downbook.exe"}, "");
  std::replace_if(command.env.begin(), command.env.end(),
                  [](const std::string& entry) { return entry.starts_with("WINEDLLOVERRIDES="); }, native_first);
  const fake::Transcript transcript = fake::run_command(command, "植入\n0\n", std::chrono::seconds(180));
  EXPECT_EQ(transcript.output.find("PLANTED"), std::string::npos) << transcript.output;
  EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook/植入.txt"), windows_book(book));
}

// A D: whose folder cannot be made (its access rights refuse it, or a file
// bears the folder's name) is passed over for the profile folder, and the
// notice names that one.
TEST_F(WindowsFlow, ADriveDThatRefusesTheFolderIsPassedOver) {
  fake::FakeBook book = sample_book(10, "只读", 2);
  site_.add_book(book);
  const std::function<void(wine::Machine&)> refusals[] = {
      [](wine::Machine& machine) { machine.map_d_drive("/sys"); },  // no one may make a folder there, not even root
      [](wine::Machine& machine) { std::ofstream(machine.d_drive() + "/DownBook") << "mine"; },
  };
  for (const auto& refuse : refusals) {
    wine::Machine machine(true);
    refuse(machine);
    const std::string root = machine.profile_path() + "\\DownBook";
    TranscriptReader reader(machine.run("只读\n0\n", site_.proxy()).output);
    expect_download_pass(reader, root, book, "只读", false);
    EXPECT_EQ(files::read_bytes(machine.profile() + "/DownBook/只读.txt"), windows_book(book));
    if (fs::exists(machine.d_drive() + "/DownBook")) {
      EXPECT_EQ(files::read_bytes(machine.d_drive() + "/DownBook"), "mine");
    }
  }
}

// The reader's no_proxy counts: the site is reached through the system proxy
// although the system's bypass list names it.
TEST_F(WindowsFlow, ANoProxyVariableSetByTheReaderWinsOverTheSystemBypassList) {
  fake::FakeBook book = sample_book(11, "绕过", 2);
  site_.add_book(book);
  wine::Machine machine(true);
  machine.set_system_proxy(proxy_host_port(site_.proxy()), "www.shuku.example");
  fake::Command command = machine.command({DOWNBOOK_WINDOWS_EXE}, "");
  command.env.push_back("no_proxy=elsewhere.example");
  TranscriptReader reader(fake::run_command(command, "绕过\n0\n", std::chrono::seconds(180)).output);
  expect_download_pass(reader, "D:\\DownBook", book, "绕过", false);
}

// A proxy's 407 asking for Negotiate or NTLM sends the program to SSPI for
// the signed-in user's own credentials (no identity given). wine's packages
// can make no token without Samba's winbind and a domain, so what shows here
// is the request for those credentials in wine's trace of its security DLL.
TEST_F(WindowsFlow, AProxyAskingForWindowsCredentialsGetsTheSignedInUsersThroughSspi) {
  fake::Server proxy([](const fake::Request&) {
    fake::Response refusal;
    refusal.status = 407;
    refusal.headers = {{"Proxy-Authenticate", "Negotiate"}, {"Proxy-Authenticate", "NTLM"}};
    return refusal;
  });
  wine::Machine machine(true);
  const fake::Transcript transcript = fake::run_command(
      traced(machine.command({DOWNBOOK_WINDOWS_EXE}, proxy.address()), "trace+secur32"), "凡人\n",
      std::chrono::seconds(120));
  EXPECT_NE(transcript.errors.find("AcquireCredentialsHandleA (null) \"Negotiate\""), std::string::npos)
      << transcript.errors.substr(0, 4000);
  EXPECT_EQ(proxy.requests().at(0).header("Proxy-Authorization"), "");
}

// A proxy's 407 asking for Negotiate or NTLM is answered through SSPI with
// the signed-in user's credentials; wine can make no such token (its packages
// need Samba's winbind and a domain). What it can show: a proxy that takes
// only Basic still gets the credentials in the proxy variable's address.
TEST_F(WindowsFlow, AProxyTakingOnlyBasicGetsTheCredentialsOfTheProxyAddress) {
  fake::Server proxy([](const fake::Request& request) {
    if (!request.header("Proxy-Authorization").empty()) return fake::page("<html></html>");
    fake::Response refusal;
    refusal.status = 407;
    refusal.headers = {{"Proxy-Authenticate", "Basic realm=\"office\""}};
    return refusal;
  });
  wine::Machine machine(true);
  machine.run("凡人\n", "http://worker:secret@" + proxy_host_port(proxy.address()), std::chrono::seconds(120));
  const std::vector<fake::Request> requests = proxy.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Proxy-Authorization"), "");
  EXPECT_EQ(requests[1].header("Proxy-Authorization"), "Basic d29ya2VyOnNlY3JldA==");
}

}  // namespace
}  // namespace downbook_test
