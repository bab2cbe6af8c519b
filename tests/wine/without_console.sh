#!/usr/bin/env bash
# Runs a Windows test program under wine (wine.sh) with standard input on
# /dev/null. wine gives a program a console of its own when its standard
# input, output or error is a terminal, and ctest hands each test its own
# standard input, the terminal when the tests are started at one. The
# Windows suite runs without a console, its output going to ctest; the tests
# that need a console run from tests/wine on a pseudo-terminal.
# Usage: without_console.sh PREFIX PROGRAM [ARGUMENT...]
exec "$(dirname "$0")/wine.sh" "$@" </dev/null
