#include "console/loop.h"

int main() { return console_loop::run_program(http::Limits{}); }
