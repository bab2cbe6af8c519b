#!/usr/bin/env bash
# Everything CI runs: the test suite, then the suite again as typed at a
# terminal, the suite under AddressSanitizer with UndefinedBehaviorSanitizer
# and under ThreadSanitizer, then each fuzz target for 20 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/test.sh
# ctest hands every test its own standard input, a terminal when a person
# types scripts/test.sh: run on a pseudo-terminal here too, so that no test
# comes to depend on what it is given (script comes with bsdutils, which every Debian has).
script -qec scripts/test.sh /dev/null </dev/null
scripts/test.sh sanitize
scripts/test.sh tsan
scripts/fuzz.sh 20
