#!/usr/bin/env bash
# Installs the Debian 12 packages that one use of downbook needs, and no more.
# Usage: scripts/install-deps.sh [WHAT...]   with WHAT among
#   program  build and run the program, and the demo with its sample site (the default)
#   tests    also build and run the test suite (GoogleTest)
#   fuzz     also build the fuzz targets (clang with its sanitizer runtimes)
#   bench    also run the benchmark (python3, and curl to compare with)
#   windows  also cross-build downbook.exe and run it under wine: the mingw-w64
#            cross compiler and wine, then static libcurl and libxml2 cross-built
#            by scripts/windows-deps.sh (and zip and unzip, for release.sh)
# It says in one line what it installs; as neither root nor a user with sudo
# it installs nothing and prints the apt-get command to run as root.
set -euo pipefail
packages=(g++ cmake make libcurl4-openssl-dev libxml2-dev zlib1g-dev)
windows=false
for what in "${@:-program}"; do
  case $what in
    program) ;;
    tests) packages+=(libgtest-dev) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    bench) packages+=(python3 curl) ;;
    windows)
      packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev locales zip unzip)
      windows=true
      ;;
    *)
      echo "install-deps: unknown \"$what\"; one of: program tests fuzz bench windows" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo_cmd=(sudo)
  elif ((${#missing[@]})); then
    echo "install-deps: ${missing[*]} missing, and installing needs root; as root, run:" >&2
    echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]} (for: ${*:-program})"
  # apt-get's output goes to a log, shown in full when it fails.
  log=$(mktemp "${TMPDIR:-/tmp}/downbook-install-deps.XXXXXX")
  trap 'rm -f "$log"' EXIT
  # Another install may hold the lock for a while.
  if ! { "${sudo_cmd[@]}" apt-get update &&
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "install-deps: apt-get failed (its output is above)" >&2
    exit 1
  fi
fi
if $windows; then
  SUDO="${sudo_cmd[*]}" "$(dirname "$0")/windows-deps.sh"
fi
