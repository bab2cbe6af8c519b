#pragma once
// A failure the program reports on the console and survives: the description
// says what went wrong and names the address, chapter or path concerned.
#include <exception>
#include <stdexcept>
#include <string>

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What was thrown, as a failure to report: a Failure as it is, any other
// std::exception by its description, anything else by a general one.
Failure as_failure(const std::exception_ptr& thrown);
