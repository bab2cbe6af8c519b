#!/usr/bin/env bash
# Everything CI runs: the test suite, the suite again under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, then each fuzz target
# for 20 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/test.sh
scripts/test.sh sanitize
scripts/test.sh tsan
scripts/fuzz.sh 20
