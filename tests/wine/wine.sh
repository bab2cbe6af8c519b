#!/usr/bin/env bash
# Runs a Windows program under wine in the given wine prefix, which is made on
# first use; with no program, only makes the prefix.
# Usage: wine.sh PREFIX [PROGRAM [ARGUMENT...]]
set -euo pipefail
prefix=$1
shift
# The C locale, so that the ANSI code page is the same (1252) on every machine.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=
mkdir -p "$(dirname "$prefix")"
{
  flock 9
  if [ ! -e "$prefix/.ready" ]; then
    rm -rf "$prefix"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.ready"
  fi
} 9>"$prefix.lock"
if (($#)); then
  exec wine "$@"
fi
