#pragma once
// The console loop: one pass after another, until the console input ends.
#include "console/reporter.h"
#include "files/disk.h"
#include "site/client.h"
#include "web/http.h"

namespace console {

// Runs passes until the console input ends: each reads a name, finds the
// books, takes the reader's choice and downloads that book into the download
// root. A failure ends only its own pass.
void run_console(site::Client& client, files::Disk& disk, Reporter& reporter);

// The whole program: start-up, then the passes on the console. Its exit status.
int run_program(const http::Limits& request_limits);

}  // namespace console
