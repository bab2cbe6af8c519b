#!/usr/bin/env bash
# Builds downbook and the benchmark helpers (RelWithDebInfo, in build-bench/)
# and times whole downloads from the fake novel site on 127.0.0.1.
# Usage: bench/run.sh [--repeat N]     (BUILD_DIR=... picks another build folder)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target downbook bench_site bench_load >/dev/null
exec python3 "$root/bench/bench.py" --build "$build" "$@"
