#!/usr/bin/env bash
# Builds downbook and the benchmark helpers (RelWithDebInfo, in build-bench/)
# and measures what hostile pages cost it: see bench/hostile.py.
# Usage: bench/hostile.sh [--downbook PATH]   (BUILD_DIR=... picks another build folder)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target downbook bench_site bench_parse >/dev/null
exec python3 "$root/bench/hostile.py" --build "$build" "$@"
