#!/usr/bin/env bash
# Shows downbook at work on a fresh machine: builds it and the sample novel
# site, starts the site in the background on 127.0.0.1 and runs downbook
# through it, with HOME in a new temporary folder so that the books land in
# a fresh ~/DownBook. The console is downbook's own; end the input (Ctrl-D)
# or press Ctrl-C to quit, and the site stops with it.
# Usage: scripts/demo.sh [windows] [sample site options]   (see: scripts/demo.sh --help)
#        windows: runs downbook.exe under wine instead, with D: mapped to that
#        folder, so that the books land in its DownBook just the same.
#        BUILD_DIR=... uses that configured build folder instead of build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
windows=false
if [[ ${1:-} == windows ]]; then
  windows=true
  shift
  "$root/scripts/install-deps.sh" windows
  (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows --target downbook)
fi
"$root/scripts/install-deps.sh"
if [[ -n ${BUILD_DIR:-} ]]; then
  build=$BUILD_DIR
else
  build=$root/build
  (cd "$root" && cmake --preset default >/dev/null)
fi
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" --target downbook downbook-sample-site

home=$(mktemp -d "${TMPDIR:-/tmp}/downbook-demo.XXXXXX")

stop_program=true
site_output=$home/sample-site.txt
"$build/sample_site/downbook-sample-site" "$@" >"$site_output" &
site=$!
trap 'kill "$site" 2>/dev/null || true; wait "$site" 2>/dev/null || true; eval "$stop_program"' EXIT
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

# The program run against the site: chosen here alone.
program=("$build/downbook")
if $windows; then
  prefix=$home/.wine-prefix
  echo "preparing a wine prefix for downbook.exe (the first time takes a while)..."
  "$root/tests/wine/wine.sh" "$prefix"
  ln -s "$home" "$prefix/dosdevices/d:"
  program=("$root/tests/wine/wine.sh" "$prefix" "$root/build-windows/downbook.exe")
  stop_program='WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; rm -rf "$prefix"'
fi

cat "$site_output"
echo "downbook's home for this run: $home (books go to $home/DownBook)"
status=0
HOME=$home http_proxy=$address "${program[@]}" || status=$?
echo
echo "the books downloaded are in $home/DownBook"
exit "$status"
