#pragma once
// The console loop: one pass after another, until the console input ends.
#include "state.h"
#include "web/http.h"

namespace console_loop {

// One pass: banner, name prompt, search and choice, and the timed download
// phase when a book was prepared. Throws InputClosed at the end of the input.
void pass(State& state);

// Runs passes for ever; a failure ends only its own pass. Returns when the console input ends.
void xunhuan();

// The whole program: start-up, then the passes. Its exit status.
int run_program(const http::Limits& request_limits);

}  // namespace console_loop
