#!/usr/bin/env bash
# Many small downloads by downbook.exe under wine, to catch one that hangs.
# Each pass runs in a fresh copy of one wine prefix (see REUSE) against the
# sample site, the variants taken in turn: the C and a Chinese locale,
# crossed with the proxy given as http_proxy with a scheme, as http_proxy
# without one, as the system's manual proxy setting and as the system's
# automatic configuration script (no proxy variable for those two). A pass
# that has not ended after LIMIT seconds is a hang: the stacks of every
# thread of the prefix's processes are written (winedbg, the exe's frames
# named from its symbols in downbook.exe.debug) before it is ended. A pass
# that finishes but leaves anything on standard error (wine's report of a
# crash in one of its services, say) is kept too.
# Not part of the suites: it runs for many minutes.
#
# Usage: tests/wine/stress.sh [PASSES]       (default 300)
#   JOBS=N    passes at once (default 4)
#   LOAD=N    busy processes beside them (default 0)
#   CPUS=LIST run passes and busy processes on these processors only, to
#             load them without taking the whole machine (taskset, e.g. 0-2)
#   LIMIT=S   seconds a pass may take (default 60)
#   WAYS=...  the ways of giving the proxy, taken in turn (default: scheme
#             bare system script)
#   REUSE=1   the passes of one of the JOBS run one after another on one
#             machine (one prefix, whose wine server stays between passes,
#             as a person running the exe again and again has it; every
#             fourth pass starts about when the idle server ends), each of
#             those machines with one of the WAYS
#   OUT=DIR   where the summary, and the transcripts and stacks of failed
#             passes, go (default: a new temporary folder)
# Needs build/sample_site/downbook-sample-site and build-windows/downbook.exe:
#   cmake --build --preset default --target downbook-sample-site
#   cmake --build --preset windows --target downbook
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
passes=${1:-300}
jobs=${JOBS:-4}
load=${LOAD:-0}
limit=${LIMIT:-60}
WAYS=${WAYS:-scheme bare system script}
site_exe=$root/build/sample_site/downbook-sample-site
exe=$root/build-windows/downbook.exe
for needed in "$site_exe" "$exe" "$exe.debug"; do
  [[ -x $needed || -f $needed ]] || { echo "stress: no $needed (see the usage at the top of $0)" >&2; exit 2; }
done
out=${OUT:-$(mktemp -d "${TMPDIR:-/tmp}/downbook-stress.XXXXXX")}
mkdir -p "$out"
# A copy of the exe and of its symbols (downbook.exe.debug), so that a build
# during the run changes nothing of them.
cp "$exe" "$out/downbook.exe"
cp "$exe.debug" "$out/downbook.exe.debug"
exe=$out/downbook.exe
pin=()
[[ -z ${CPUS:-} ]] || pin=(taskset -c "$CPUS")

background=()
cleanup() {
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The sample site, and the automatic configuration script beside it (served
# from a folder of its own on another port) that sends the site's host
# through it and everything else directly.
"${pin[@]}" "$site_exe" >"$out/site.txt" &
background+=($!)
address=
for _ in $(seq 300); do
  address=$(grep -o -m1 'http://127\.0\.0\.1:[0-9][0-9]*' "$out/site.txt" || true)
  [[ -z $address ]] || break
  sleep 0.1
done
[[ -n $address ]] || { echo "stress: the sample site did not start" >&2; exit 1; }
host_port=${address#http://}
mkdir -p "$out/pac"
cat >"$out/pac/proxy.pac" <<EOF
function FindProxyForURL(url, host) {
  if (host == "www.shuku.example") return "PROXY $host_port";
  return "DIRECT";
}
EOF
pac_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$out/pac" "$pac_port" >/dev/null 2>&1 &
background+=($!)
pac_url=http://127.0.0.1:$pac_port/proxy.pac

locales=$out/locales
mkdir -p "$locales"
localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8" >/dev/null 2>&1 || echo "stress: no Chinese locale (localedef failed); every pass runs in C" >&2

template=${XDG_CACHE_HOME:-$HOME/.cache}/downbook/stress-wine-prefix
"$root/tests/wine/wine.sh" "$template"

for _ in $(seq "$load"); do
  "${pin[@]}" sh -c 'while :; do :; done' &
  background+=($!)
done

# The current user's Internet proxy setting as the system's settings dialog
# stores it: version, change counter, flags, the proxy list, the bypass list,
# the automatic configuration address (flags 3: direct and through a proxy;
# 5: direct and through the script).
dword() { printf '%02x,%02x,%02x,%02x,' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $(($1 >> 24)); }
text() { dword ${#1}; printf '%s' "$1" | od -An -tx1 -v | tr -s ' \n' ',,' | sed 's/^,//'; }
system_proxy() {  # FLAGS PROXY BYPASS SCRIPT
  local value
  value="$(dword 0x46)$(dword 1)$(dword "$1")$(text "$2")$(text "$3")$(text "$4")"
  printf '\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Internet Settings\\\\Connections] 0\n"DefaultConnectionSettings"=hex:%s\n' \
    "${value%,}"
}

# The exe's frames in winedbg's backtraces ("in downbook (+0x1a00c8)") named
# from its symbols: the nearest symbol at or below each address.
name_frames() {
  x86_64-w64-mingw32-nm -C "$exe.debug" | python3 -c '
import bisect, re, sys
symbols = sorted((int(line[:16], 16), line[19:].strip()) for line in sys.stdin if line[17:18] in "tT")
addresses = [address for address, _ in symbols]
for line in open(sys.argv[1], errors="replace"):
    found = re.search(r"in downbook \(\+0x([0-9a-f]+)\)", line)
    if found:
        address = 0x140000000 + int(found.group(1), 16)
        at = bisect.bisect_right(addresses, address) - 1
        if at >= 0:
            line = line.rstrip("\n") + "    [%s +0x%x]\n" % (symbols[at][1], address - addresses[at])
    sys.stdout.write(line)
' "$1"
}

# A fresh copy of the template prefix in FOLDER, D: mapped to FOLDER/d and
# the system's proxy setting for WAY in its registry.
make_machine() {  # FOLDER WAY
  local prefix=$1/prefix
  mkdir -p "$1/d"
  cp -al "$template" "$prefix"
  for registry in "$template"/*.reg; do
    rm "$prefix/${registry##*/}"
    cp "$registry" "$prefix/"
  done
  ln -s "$1/d" "$prefix/dosdevices/d:"
  case $2 in
    system) system_proxy 3 "$host_port" "<local>" "" >>"$prefix/user.reg" ;;
    script) system_proxy 5 "" "" "$pac_url" >>"$prefix/user.reg" ;;
  esac
}

run_pass() {  # NUMBER WAY LOCALE (0: C, 1: Chinese) MACHINE (a folder that make_machine made)
  local number=$1 way=$2 locale=$3 machine=$4
  local name="pass-$number-$way-$( ((locale)) && echo zh || echo c)"
  local dir=$out/$name
  mkdir -p "$dir"
  rm -rf "$machine/d/DownBook"
  local env=(WINEPREFIX="$machine/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$machine"
             PATH=/usr/local/bin:/usr/bin:/bin)
  if ((locale)) && [[ -d $locales/zh_CN.UTF-8 ]]; then env+=(LANG=zh_CN.UTF-8 LOCPATH="$locales"); else env+=(LANG=C.UTF-8); fi
  case $way in
    scheme) env+=(http_proxy="$address") ;;
    bare) env+=(http_proxy="$host_port") ;;
  esac
  local started=$SECONDS
  printf '青石镇\n0\n' | env -i "${env[@]}" "${pin[@]}" wine "$exe" >"$dir/output.txt" 2>"$dir/errors.txt" &
  local program=$!
  local deadline=$((SECONDS + limit))
  while kill -0 "$program" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
  local verdict=ok status=0
  if kill -0 "$program" 2>/dev/null; then
    verdict=hang
    env -i "${env[@]}" timeout 120 winedbg --command "bt all" >"$dir/winedbg.txt" 2>&1 || true
    name_frames "$dir/winedbg.txt" >"$dir/stacks.txt" || true
    kill "$program" 2>/dev/null || true
  fi
  wait "$program" || status=$?
  if [[ $verdict == ok ]]; then
    if ((status != 0)); then
      verdict="exit-$status"
    elif ! grep -q '下载完成,耗时' "$dir/output.txt" || [[ ! -s $machine/d/DownBook/青石镇纪事.txt ]]; then
      verdict=unfinished
    elif [[ -s $dir/errors.txt ]]; then
      verdict=stderr  # finished, but something (wine, a service of its) wrote to standard error
    fi
  fi
  [[ $verdict != hang ]] || env -i "${env[@]}" wineserver -k 2>/dev/null || true
  [[ $verdict != ok ]] || rm -rf "$dir"
  echo "$name $verdict $((SECONDS - started))s" >>"$out/summary.txt"
  [[ $verdict == ok ]] || echo "stress: $name: $verdict (in $dir)" >&2
}

# One of the JOBS loops: passes SLOT, SLOT + JOBS, ... one after another,
# each on a machine of its own, or with REUSE=1 all on the slot's one machine.
run_slot() {  # SLOT
  local ways=($WAYS) slot=$1 machine=
  if [[ ${REUSE:-0} == 1 ]]; then
    machine=$out/slot-$slot
    make_machine "$machine" "${ways[slot % ${#ways[@]}]}"
  fi
  for ((number = slot; number < passes; number += jobs)); do
    if [[ ${REUSE:-0} == 1 ]]; then
      run_pass "$number" "${ways[slot % ${#ways[@]}]}" $(((number / jobs) % 2)) "$machine"
      # Now and then the next pass starts about when the idle wine server
      # ends (it stays 3 s after its last program).
      ((number / jobs % 4 != 3)) || sleep "$((25 + RANDOM % 10))e-1"
    else
      local way=${ways[(number / 2) % ${#ways[@]}]}
      make_machine "$out/machine-$number" "$way"
      run_pass "$number" "$way" $((number % 2)) "$out/machine-$number"
      WINEPREFIX=$out/machine-$number/prefix wineserver -k 2>/dev/null || true
      rm -rf "$out/machine-$number"
    fi
  done
  if [[ -n $machine ]]; then
    WINEPREFIX=$machine/prefix wineserver -k 2>/dev/null || true
    rm -rf "$machine"
  fi
}

echo "stress: $passes passes, $jobs at once$([[ ${REUSE:-0} == 1 ]] && echo ", each slot on one machine")," \
  "$load busy processes${CPUS:+ on processors $CPUS}; results in $out"
: >"$out/summary.txt"
slots=()
for ((slot = 0; slot < jobs; ++slot)); do
  run_slot "$slot" &
  slots+=($!)
done
wait "${slots[@]}" || true
count() { grep -c " $1 " "$out/summary.txt" || true; }
hung=$(count hang)
messages=$(count stderr)
failed=$(($(wc -l <"$out/summary.txt") - $(count ok) - hung - messages))
echo "stress: $(wc -l <"$out/summary.txt") passes: $hung hung, $failed failed otherwise, $messages finished" \
  "with messages on standard error (summary: $out/summary.txt)"
((hung + failed + messages == 0))
