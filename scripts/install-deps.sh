#!/usr/bin/env bash
# Installs what downbook needs to build and test on Debian 12.
set -euo pipefail
packages=(g++ cmake make libcurl4-openssl-dev libxml2-dev zlib1g-dev libgtest-dev curl python3)
packages+=(clang libclang-rt-14-dev)  # the fuzz targets (scripts/fuzz.sh)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
