#include "platform/startup.h"

#include <csignal>

#include <curl/curl.h>
#include <libxml/parser.h>

namespace startup {

void init() {
#ifndef _WIN32
  // A closed console or connection must not kill the program mid-book.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  curl_global_init(CURL_GLOBAL_DEFAULT);
  xmlInitParser();
}

}  // namespace startup
