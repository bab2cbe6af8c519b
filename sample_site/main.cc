// A sample novel site on 127.0.0.1 that answers as a forward proxy for the
// site's built-in host, so that downbook can be tried without the real site.
// It serves a small built-in catalogue until it is stopped.
#include <signal.h>

#include <charconv>
#include <chrono>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "fake_site/novel_site.h"
#include "sample_site/catalogue.h"
#include "site/site.h"

namespace {

// The values that hold when an option is not given; port 0 asks for a free port.
struct Options {
  int port = 0;
  int delay_ms = 0;
  int chapters = sample::default_long_book_chapters;
};

std::string usage() {
  return R"(usage: downbook-sample-site [--port N] [--delay-ms N] [--chapters N]

Serves a sample novel site on 127.0.0.1, answering as a forward proxy for
the site downbook reads, so that a whole download can be tried:

    http_proxy=http://127.0.0.1:PORT )" DOWNBOOK_PROGRAM R"(

  --port N       listen on port N (default: a free port)
  --delay-ms N   answer every page after N milliseconds, like a slow site (default 0)
  --chapters N   chapters of the long book (default )" +
         std::to_string(sample::default_long_book_chapters) + R"()
  --help         show this text and end

It prints its address and the names worth typing, then serves until it is
stopped (Ctrl-C).
)";
}

// The whole text must be the number: from_chars skips no white space and takes no plus sign, the
// end check refuses "80x", and a number too big for int comes back as an error.
std::optional<int> whole_number(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// One row of the option table: the member pointer lets read_options store a value without a branch
// for each option.
struct Setting {
  std::string_view name;
  int Options::*field;
  int low, high;
};

// A new numeric option needs a field in Options, a row here and a line in usage(). The bounds are
// inclusive and are also quoted in the refusal message.
constexpr Setting settings[] = {
    {"--port", &Options::port, 0, 65535},
    {"--delay-ms", &Options::delay_ms, 0, 60000},
    {"--chapters", &Options::chapters, 0, 20000},
};

// The pointer leads into the constant table, so it stays valid for the whole run.
const Setting* setting_named(std::string_view name) {
  for (const Setting& setting : settings)
    if (setting.name == name) return &setting;
  return nullptr;
}

// The options to serve with; nullopt, with the exit status set, when there is nothing to serve.
std::optional<Options> read_options(int argc, char** argv, int& exit_status) {
  // Exit status 2 marks a wrong command line, while --help ends with 0 and a failure to serve with
  // 1.
  const auto refuse = [&](const std::string& why) {
    std::cerr << "downbook-sample-site: " << why << "\n" << usage();
    exit_status = 2;
    return std::nullopt;
  };
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::cout << usage();
      exit_status = 0;
      return std::nullopt;
    }
    const Setting* setting = setting_named(option);
    if (!setting) return refuse("unknown option " + option);
    // The index moves on only when a value follows, so a trailing "--port" is refused like "--port
    // 70000", with the same message. An option given twice keeps its last value.
    const std::optional<int> value = i + 1 < argc ? whole_number(argv[++i], setting->low, setting->high) : std::nullopt;
    if (!value) {
      return refuse(option + " takes a whole number from " + std::to_string(setting->low) + " to " +
                    std::to_string(setting->high));
    }
    options.*(setting->field) = *value;
  }
  return options;
}

// Blocks the stop signals in every thread, so that the main thread alone takes them, by waiting.
sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

}  // namespace

int main(int argc, char** argv) {
  int exit_status = 0;
  const std::optional<Options> options = read_options(argc, argv, exit_status);
  if (!options) return exit_status;
  // Comes before the site is made, because a new thread inherits the signal mask of the thread
  // that starts it. A thread started earlier could still take Ctrl-C and end the process without
  // the cleanup below.
  const sigset_t signals = stop_signals();
  try {
    const sample::Catalogue catalogue = sample::catalogue(options->chapters);
    fake::NovelSite site(options->port);
    site.set_results_per_page(sample::results_per_page);
    site.set_page_delay(std::chrono::milliseconds(options->delay_ms));
    // The books are in place before the address is printed, so whoever follows the printed line
    // finds the whole catalogue.
    for (const fake::FakeBook& book : catalogue.books) site.add_book(book);

    // In site::host the name is looked up as a namespace, since a name before :: ignores
    // variables; site.proxy() means the local server.
    std::cout << "sample novel site for " << site::host << " at " << site.proxy() << "\n"
              << "try it with: http_proxy=" << site.proxy() << " " DOWNBOOK_PROGRAM "\n"
              << "names worth typing:\n";
    for (const sample::Suggestion& suggestion : catalogue.suggestions) {
      std::cout << "  " << suggestion.name << "  " << suggestion.finds << "\n";
    }
    // endl flushes, so the address is out before the wait even when the output goes to a pipe or a
    // file.
    std::cout << "serving until stopped (Ctrl-C)" << std::endl;
    int taken = 0;
    // A signal that came since the mask was set is still pending and ends the wait at once. Which
    // one it was does not matter: leaving the block destroys the site, and the program ends with
    // 0.
    sigwait(&signals, &taken);
  } catch (const std::exception& failure) {
    std::cerr << "downbook-sample-site: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
