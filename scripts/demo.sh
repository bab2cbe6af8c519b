#!/usr/bin/env bash
# Shows downbook at work on a fresh machine: builds it and the sample novel
# site, starts the site in the background on 127.0.0.1 and runs downbook
# through it, with HOME in a new temporary folder so that the books land in
# a fresh ~/DownBook. The console is downbook's own; end the input (Ctrl-D)
# or press Ctrl-C to quit, and the site stops with it.
# Usage: scripts/demo.sh [sample site options]   (see: scripts/demo.sh --help)
#        BUILD_DIR=... uses that configured build folder instead of build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
if [[ -n ${BUILD_DIR:-} ]]; then
  build=$BUILD_DIR
else
  build=$root/build
  (cd "$root" && cmake --preset default >/dev/null)
fi
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" --target downbook downbook-sample-site

# The program run against the site: chosen here alone.
program=("$build/downbook")

home=$(mktemp -d "${TMPDIR:-/tmp}/downbook-demo.XXXXXX")
site_output=$home/sample-site.txt
"$build/sample_site/downbook-sample-site" "$@" >"$site_output" &
site=$!
trap 'kill "$site" 2>/dev/null || true; wait "$site" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

address=
for _ in $(seq 300); do
  address=$(grep -o -m1 'http://127\.0\.0\.1:[0-9][0-9]*' "$site_output" || true)
  [[ -z $address ]] || break
  if ! kill -0 "$site" 2>/dev/null; then
    # It ended at once: its help text, or a refused option (told on standard error).
    cat "$site_output"
    rm -r "$home"
    status=0
    wait "$site" || status=$?
    exit "$status"
  fi
  sleep 0.1
done
if [[ -z $address ]]; then
  echo "demo: the sample site did not start" >&2
  exit 1
fi

cat "$site_output"
echo "downbook's home for this run: $home (books go to $home/DownBook)"
status=0
HOME=$home http_proxy=$address "${program[@]}" || status=$?
echo
echo "the books downloaded are in $home/DownBook"
exit "$status"
