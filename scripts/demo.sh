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
fi
build=${BUILD_DIR:-$root/build}
# Demos started at once take turns at installing and building; each then runs
# on its own. The lock is a file in the build folder.
mkdir -p "$build"
exec 9>"$build/.demo-build.lock"
flock 9
if $windows; then
  "$root/scripts/install-deps.sh" program windows
  (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows --target downbook)
else
  "$root/scripts/install-deps.sh" program
fi
[[ -n ${BUILD_DIR:-} ]] || (cd "$root" && cmake --preset default >/dev/null)
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" --target downbook downbook-sample-site
flock -u 9
exec 9>&-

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
  # One wine prefix is made once and kept in the cache; each run gets a copy
  # whose files are hard links to it, with registry files of its own (the wine
  # server rewrites them in place) and D: mapped to this run's folder.
  template=${XDG_CACHE_HOME:-$HOME/.cache}/downbook/demo-wine-prefix
  [[ -e $template/.ready ]] || echo "preparing a wine prefix for downbook.exe (only the first time; it takes a while)..."
  "$root/tests/wine/wine.sh" "$template"
  prefix=$home/.wine-prefix
  cp -al "$template" "$prefix"
  for registry in "$template"/*.reg; do
    rm "$prefix/${registry##*/}"
    cp "$registry" "$prefix/"
  done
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
