#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, clang) and runs each for the given number
# of seconds (default 20) from its seed corpus in fuzz/corpus/<target>/. New
# corpus entries go to build-fuzz/corpus/<target>/, crashing inputs to
# build-fuzz/findings/. Fails when any target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/install-deps.sh fuzz
cmake --preset fuzz
cmake --build --preset fuzz

# The targets that read whole pages get the markup dictionary.
page_targets=" page_tree chapter_cut search_records search_answer book_page "
passed=0
failed=0
mkdir -p build-fuzz/findings
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  scratch=build-fuzz/corpus/$target
  mkdir -p "$scratch"
  options=(-max_total_time="$seconds" -timeout=2 -print_final_stats=1
           -artifact_prefix="build-fuzz/findings/$target-")
  [[ $page_targets == *" $target "* ]] && options+=(-dict=fuzz/html.dict)
  echo "== fuzz_$target for $seconds s"
  if build-fuzz/fuzz/fuzz_"$target" "${options[@]}" "$scratch" "$seeds" >"build-fuzz/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "build-fuzz/$target.log" || true
    passed=$((passed + 1))
  else
    tail -n 40 "build-fuzz/$target.log"
    echo "fuzz_$target found a fault; the input is in build-fuzz/findings/"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
