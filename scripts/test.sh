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
ctest --preset "$preset"
if [ "$preset" = default ]; then
  ctest --preset windows
fi
