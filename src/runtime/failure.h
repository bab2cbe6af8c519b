#pragma once
// A failure the program reports on the console and survives: the description
// says what went wrong and names the address, chapter or path concerned.
#include <stdexcept>
#include <string>

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The console input has ended: the program stops quietly.
struct InputClosed {};
