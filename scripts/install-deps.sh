#!/usr/bin/env bash
# Installs what downbook needs to build and test on Debian 12.
# With "windows", also what the Windows build needs: the mingw-w64 cross
# compiler, wine, and static libcurl and libxml2 cross-built from Debian's sources.
set -euo pipefail
packages=(g++ cmake make libcurl4-openssl-dev libxml2-dev zlib1g-dev libgtest-dev curl python3)
packages+=(clang libclang-rt-14-dev)  # the fuzz targets (scripts/fuzz.sh)
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev locales)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ((${#missing[@]})); then
  "${sudo_cmd[@]}" apt-get update -qq
  # Another install may hold the lock for a while.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq "${missing[@]}"
fi
if [ "${1:-}" = windows ]; then
  SUDO="${sudo_cmd[*]}" "$(dirname "$0")/windows-deps.sh"
fi
