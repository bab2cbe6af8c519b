/*
 * Runs the console program with default request limits, returning its exit status.
 */
#include "console/loop.h"

int main() { return console::run_program(http::Limits{}); }
