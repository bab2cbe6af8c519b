#!/usr/bin/env bash
# Builds downbook with its tests and runs every test. Without a preset: both
# suites, the POSIX one and the Windows one (downbook.exe under wine).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
if [ "$preset" = default ]; then
  # downbook.exe first: the default suite's wine tests run it.
  scripts/install-deps.sh tests windows
  cmake --preset windows
  cmake --build --preset windows
else
  scripts/install-deps.sh tests
fi
cmake --preset "$preset"
cmake --build --preset "$preset"
# wine itself now and then fails a program it starts: it ends at once, or its
# device host crashes and says so on the program's standard error
# (tests/wine/stress.sh saw it once in 300 to 2,000 starts under load). A
# test that runs under wine and fails is run once more; the others are not.
ctest --preset "$preset" -LE wine
ctest --preset "$preset" -L wine --repeat until-pass:2
if [ "$preset" = default ]; then
  ctest --preset windows --repeat until-pass:2
fi
