#!/usr/bin/env bash
# Shows downbook at work on a fresh machine: builds it and the sample novel
# site, starts the site in the background on 127.0.0.1 and runs downbook
# through it, with HOME in a new temporary folder so that the books land in
# a fresh ~/DownBook. Ctrl-C quits, and the site stops with it.
# Usage: scripts/demo.sh [windows] [sample site options]   (usage below, or --help)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<'EOF'
usage: scripts/demo.sh [windows] [--port N] [--delay-ms N] [--chapters N]

Builds downbook and a sample novel site, starts the site on 127.0.0.1 and
runs downbook against it, with its home in a new temporary folder whose path
it prints: the books land in its DownBook.

  windows        run downbook.exe under wine instead, with D: mapped to that
                 folder; the first run also cross-builds libcurl and libxml2
                 for Windows (a few minutes) and prepares a wine prefix
  --port N       the site listens on port N (default: a free port)
  --delay-ms N   the site answers every page after N milliseconds, like a slow site
  --chapters N   the long book has N chapters (default 3000)
  --help         show this text and end

Ctrl-C quits, in both modes; so does Ctrl-D at the start of a line, except
under wine, which reads it as a character. Ctrl-Z stops the demo as a job of
the shell (fg brings it back).
BUILD_DIR=... uses that configured build folder instead of build/.
EOF
}

for argument in "$@"; do
  if [[ $argument == --help ]]; then
    usage
    exit 0
  fi
done
windows=false
if [[ ${1:-} == windows ]]; then
  windows=true
  shift
fi
build=${BUILD_DIR:-$root/build}

say() { echo "demo: $*"; }
since() {
  local seconds=$((SECONDS - $1))
  if ((seconds < 60)); then echo "$seconds s"; else echo "$((seconds / 60)) min $((seconds % 60)) s"; fi
}

# What the demo started, ended by `finish` however the demo ends.
ticker='' site='' program='' prefix='' home=''
running() { kill -0 "$1" 2>/dev/null; }
finish() {
  [[ -z $ticker ]] || kill "$ticker" 2>/dev/null || true
  if [[ -n $program ]] && running "$program"; then
    kill -KILL "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    # Killed while it drew its status line, it leaves the cursor hidden.
    [[ ! -t 1 ]] || printf '\e[?25h'
  fi
  if [[ -n $site ]]; then
    kill "$site" 2>/dev/null || true
    wait "$site" 2>/dev/null || true
  fi
  if [[ -n $prefix ]]; then
    # Whatever wine still runs in this run's own prefix (its services, or a
    # program it never ended): its wine server ends every process of it.
    WINEPREFIX=$prefix timeout 10 wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
  fi
  if [[ -n $home && -d $home ]]; then
    echo
    echo "the books downloaded are in $home/DownBook"
  fi
}
trap finish EXIT
# Ctrl-C reaches the program too, and it ends at once; wine at times never
# ends a program that ends itself on Ctrl-C, so after a few seconds the demo
# ends it.
interrupted() {
  if [[ -n $program ]]; then
    for _ in {1..30}; do
      running "$program" || break
      sleep 0.1
    done
  fi
  exit 130
}
trap interrupted INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs a step that may take minutes, saying every 30 s that it still runs.
long_step() {
  local what=$1 started=$SECONDS
  shift
  say "$what..."
  # The ticker holds neither the build lock nor, while it sleeps, the output.
  (
    exec 9>&-
    while sleep 30 >/dev/null 2>&1 && running $$; do say "still $what ($(since "$started") so far)"; done
  ) &
  ticker=$!
  "$@"
  kill "$ticker"
  ticker=
  say "$what: done in $(since "$started")"
}

# Demos started at once take turns at installing and building; each then runs
# on its own. The lock is a file in the build folder.
mkdir -p "$build"
exec 9>"$build/.demo-build.lock"
if ! flock -n 9; then
  say "another demo is building in $build; waiting for it to finish"
  flock 9
fi
targets=(downbook-sample-site) built="the sample site"
if $windows; then
  # The libraries and the wine prefix are made once, in the cache, and kept.
  template=${XDG_CACHE_HOME:-$HOME/.cache}/downbook/demo-wine-prefix
  libraries=$("$root/scripts/windows-deps.sh" --prefix 2>/dev/null) || libraries=
  first=()
  [[ -e $libraries/.complete ]] ||
    first+=("cross-builds libcurl and libxml2 for Windows from Debian's sources (a few minutes)")
  [[ -e $template/.ready ]] || first+=("prepares a wine prefix (under a minute)")
  if ((${#first[@]})); then
    printf -v work '%s and ' "${first[@]}"
    say "the first run of the windows mode ${work% and }; later runs reuse what it makes"
  fi
  if [[ -e $libraries/.complete ]]; then
    "$root/scripts/install-deps.sh" program windows
  else
    long_step "cross-building libcurl and libxml2 for Windows" \
      "$root/scripts/install-deps.sh" program windows
  fi
  say "building downbook.exe"
  (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows --target downbook)
else
  "$root/scripts/install-deps.sh" program
  targets+=(downbook) built="downbook and the sample site"
fi
say "building $built"
[[ -n ${BUILD_DIR:-} ]] || (cd "$root" && cmake --preset default >/dev/null)
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" --target "${targets[@]}"
if $windows; then
  if [[ -e $template/.ready ]]; then
    "$root/tests/wine/wine.sh" "$template"
  else
    long_step "preparing a wine prefix" "$root/tests/wine/wine.sh" "$template"
  fi
fi
flock -u 9
exec 9>&-

home=$(mktemp -d "${TMPDIR:-/tmp}/downbook-demo.XXXXXX")
site_output=$home/sample-site.txt
"$build/sample_site/downbook-sample-site" "$@" >"$site_output" &
site=$!
address=
# The site makes its books before it listens: a second on this machine, a
# minute or more for a sanitizer's build on a busy one.
for _ in $(seq 1800); do
  address=$(grep -o -m1 'http://127\.0\.0\.1:[0-9][0-9]*' "$site_output" || true)
  [[ -z $address ]] || break
  if ! running "$site"; then
    # It ended at once: a refused option (told on standard error).
    cat "$site_output"
    rm -r "$home"
    home=
    status=0
    wait "$site" || status=$?
    site=
    exit "$status"
  fi
  sleep 0.1
done
if [[ -z $address ]]; then
  echo "demo: the sample site did not start within 3 minutes" >&2
  exit 1
fi

# The program run against the site: chosen here alone.
command=("$build/downbook")
if $windows; then
  # Each run gets a copy of the kept prefix whose files are hard links to it,
  # with registry files of its own (the wine server rewrites them in place)
  # and D: mapped to this run's folder.
  prefix=$home/.wine-prefix
  cp -al "$template" "$prefix"
  for registry in "$template"/*.reg; do
    rm "$prefix/${registry##*/}"
    cp "$registry" "$prefix/"
  done
  ln -s "$home" "$prefix/dosdevices/d:"
  command=("$root/tests/wine/wine.sh" "$prefix" "$root/build-windows/downbook.exe")
fi

# The site's own hint names the program to run; here the demo runs it.
grep -v '^try it with: ' "$site_output"
echo "downbook's home for this run: $home (books go to $home/DownBook)"
# In the background, so that Ctrl-C is acted on even while the program does
# not end; its input is still the demo's.
HOME=$home http_proxy=$address "${command[@]}" <&0 &
program=$!
status=0
wait "$program" || status=$?
program=
exit "$status"
