#!/usr/bin/env bash
# Builds downbook with its tests and runs every test. Without a preset: both
# suites, the POSIX one with its wine tests and the Windows one (downbook.exe
# under wine). Every suite runs to its end whatever the others did; while
# they run, one line per test; at the end, the output of each test that
# failed, then a summary: each suite's counts, time and log, what was skipped
# and why, what was run twice, what failed. Exit status 1 when anything failed.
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

scratch=$(mktemp -d "${TMPDIR:-/tmp}/downbook-test-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
suites=()

# Runs one suite: ctest with the preset and ARGUMENTS, one line per test on
# the terminal. Every test's command and whole output (each run's, for a test
# run twice) go to the suite's log, ctest's own in its build folder.
run_suite() {  # ID NAME PRESET [ARGUMENT...]
  local id=$1 name=$2 suite_preset=$3
  shift 3
  local folder=build-$suite_preset
  [ "$suite_preset" != default ] || folder=build
  local log=$folder/Testing/$id.log
  echo
  echo "== $name: ctest --preset $suite_preset $* (log: $log)"
  local started=$SECONDS
  set +e
  ctest --preset "$suite_preset" "$@" | tee "$scratch/$id.out" | grep --line-buffered -E '^ *([0-9]+/[0-9]+ )?Test +#'
  local status=${PIPESTATUS[0]}
  set -e
  rm -f "$log"
  [ ! -f "$folder/Testing/Temporary/LastTest.log" ] || cp "$folder/Testing/Temporary/LastTest.log" "$log"
  suites+=("$id|$name|$log|$status|$((SECONDS - started))")
}

# wine itself now and then fails a program it starts: it ends at once, or its
# device host crashes and says so on the program's standard error
# (tests/wine/stress.sh saw it once in 300 to 2,000 starts under load). A
# test that runs under wine and fails is run once more, and the summary says
# so; the others are not.
run_suite posix "POSIX suite" "$preset" -LE wine
run_suite wine "wine tests" "$preset" -L wine --repeat until-pass:2
if [ "$preset" = default ]; then
  run_suite windows "Windows suite" windows --repeat until-pass:2
fi

# Reads a suite's result lines from ctest's output, then each test's output
# from the log, and writes its part of the summary: counts, skipped (with
# the reason the test gave), run twice, failed, and the output of each test
# that failed (its last run's).
summarize() {  # ID NAME LOG STATUS SECONDS
  awk -v name="$2" -v logfile="$3" -v status="$4" -v seconds="$5" -v out="$scratch/$1" '
    FNR == NR {
      line = $0
      gsub(/\033\[[0-9;]*m|\r/, "", line)
      if (!sub(/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: /, "", line)) next
      sub(/ +[0-9.]+ sec$/, "", line)
      if (match(line, /\*\*\*/)) {
        result = substr(line, RSTART + 3)
      } else if (match(line, / \.* +Passed$/)) {
        result = "Passed"
      } else {
        next
      }
      test = substr(line, 1, RSTART - 1)
      sub(/ *\.*$/, "", test)
      if (!(test in runs)) order[++count] = test
      ++runs[test]
      last[test] = result
      next
    }
    /^[0-9]+\/[0-9]+ Test: / { current = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", current); next }
    /^Output:$/ { getline; reading = 1; text = ""; next }
    /^<end of output>$/ { reading = 0; output[current] = text; next }
    reading { sub(/\r$/, ""); text = text $0 "\n"; next }
    # What a test gave as its reason to skip: the lines after GoogleTest
    # says "Skipped", up to its trace or its [  SKIPPED ] line.
    function reason(test,    lines, n, i, said, why) {
      n = split(output[test], lines, "\n")
      for (i = 1; i <= n; ++i) {
        if (lines[i] ~ /^(\[  SKIPPED \]|Google Test trace:)/) break
        if (said) why = why (why == "" ? "" : " ") lines[i]
        if (lines[i] ~ /: Skipped$/) said = 1
      }
      return why == "" ? "(it gave no reason)" : why
    }
    # The skipped tests, under each reason in the order first given.
    function skip(because, test) {
      if (!(because in tests)) why[++reasons] = because
      tests[because] = tests[because] "      " test "\n"
    }
    END {
      for (i = 1; i <= count; ++i) {
        test = order[i]
        result = last[test]
        if (result == "Passed") {
          ++passed
          if (runs[test] > 1) print "    " name ": " test ": failed, then passed on its second run" > (out ".retried")
        } else if (result ~ /^Skipped/) {
          ++skipped
          skip(reason(test), test)
        } else if (result ~ /Disabled/) {
          ++disabled
          skip("disabled, with no reason given (a test that cannot run here should skip itself, saying why)", test)
        } else {
          ++failed
          twice = runs[test] > 1 ? " on both runs" : ""
          if (runs[test] > 1) print "    " name ": " test ": failed on both runs" > (out ".retried")
          print "    " name ": " test " (" result twice ")" > (out ".failed")
          print "---- " test " (" name "): " result twice "; the output of its last run:" > (out ".outputs")
          printf "%s", ((test in output) ? output[test] : "(not in the log " logfile ")\n") > (out ".outputs")
        }
      }
      for (i = 1; i <= reasons; ++i) printf "    %s: %s\n%s", name, why[i], tests[why[i]] > (out ".skipped")
      if (status != 0 && failed == 0) {
        print "    " name ": ctest ended with status " status " (its log: " logfile ")" > (out ".failed")
      }
      printf "  %-14s %4d tests: %4d passed, %2d failed, %2d skipped%s, in %d s   log: %s\n", name, count, passed,
             failed, skipped, disabled ? ", " disabled " disabled" : "", seconds, logfile > (out ".counts")
    }
  ' "$scratch/$1.out" "$([ -f "$3" ] && echo "$3" || echo /dev/null)"
}

for suite in "${suites[@]}"; do
  IFS='|' read -r id name log status seconds <<<"$suite"
  summarize "$id" "$name" "$log" "$status" "$seconds"
done
# One part of the summary, the suites' in the order they ran.
parts() {
  for suite in "${suites[@]}"; do
    [ ! -f "$scratch/${suite%%|*}.$1" ] || cat "$scratch/${suite%%|*}.$1"
  done
}
echo
parts outputs
echo "== Summary"
parts counts
[ -z "$(parts skipped)" ] || { echo "  Skipped, and why:"; parts skipped; }
[ -z "$(parts retried)" ] || { echo "  Run twice (a test under wine that fails is run once more):"; parts retried; }
if [ -n "$(parts failed)" ]; then
  echo "  FAILED (the output of each is above):"
  parts failed
  exit 1
fi
echo "  Everything passed."
