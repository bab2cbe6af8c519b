#!/usr/bin/env bash
# Cross-builds static libxml2 and libcurl for the Windows build from Debian's
# source packages of the versions installed natively, into a folder under the
# user's cache folder named for those versions and for the build options
# below. A folder already built is reused; two builds of one folder at once
# take turns, and the second reuses what the first built.
# Usage: scripts/windows-deps.sh [--prefix]
#   --prefix  prints that folder and builds nothing (the toolchain file asks)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-w64-x86_64.cmake
cache=${XDG_CACHE_HOME:-$HOME/.cache}/downbook
read -r -a sudo_cmd <<<"${SUDO:-}"
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 "$@"; }

# Every option that shapes the libraries is in these lists; with the
# toolchain file they name the folder, so that libraries built another way are
# never used.
common_options=(-G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF)
# The sources are unpacked in a new temporary folder every time, @work@ here
# until the build: it is mapped away in __FILE__ and debug info, so that
# downbook.exe comes out the same wherever its libraries were built.
no_work_folder=-ffile-prefix-map=@work@/=

# libxml2: the HTML parser over text already in memory and the SAX2 tree
# builder, for many threads at once. LIBXML_STATIC compiles it for a program
# rather than a DLL, so that the exe does not export its functions. The legacy
# and SAX1 options keep each new thread's default HTML handlers set up.
xml_options=("-DCMAKE_C_FLAGS=-DLIBXML_STATIC $no_work_folder" -DLIBXML2_WITH_HTML=ON -DLIBXML2_WITH_TREE=ON
             -DLIBXML2_WITH_THREADS=ON -DLIBXML2_WITH_LEGACY=ON -DLIBXML2_WITH_SAX1=ON)
for feature in C14N CATALOG DEBUG DOCB FTP HTTP ICONV ICU ISO8859X LZMA MODULES OUTPUT PATTERN PROGRAMS PUSH \
  PYTHON READER REGEXPS SCHEMAS SCHEMATRON TESTS VALID WRITER XINCLUDE XPATH XPTR ZLIB; do
  xml_options+=("-DLIBXML2_WITH_$feature=OFF")
done

# libcurl: HTTP only, with zlib for gzip and deflate, Schannel so that an
# https redirect is verified against the Windows certificate store, proxies
# with SSPI so that one asking for Negotiate or NTLM gets the user's
# credentials, and cookies. Date parsing stays, for a cookie's expiry within a
# redirect chain; so do the error texts, which the program shows, and the
# threaded resolver's wake-up socket pair. The headers API (curl_easy_header),
# which stores every response header, has a define but no CMake option.
curl_options=("-DCMAKE_C_FLAGS=-DCURL_DISABLE_HEADERS_API $no_work_folder"
              -DBUILD_TESTING=OFF -DBUILD_CURL_EXE=OFF -DENABLE_MANUAL=OFF
              -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_WINDOWS_SSPI=ON -DCURL_USE_OPENSSL=OFF
              -DCURL_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF
              -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DENABLE_UNIX_SOCKETS=OFF
              -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none)
for feature in LDAP ALTSVC HSTS DOH MIME NETRC GETOPTIONS PROGRESS_METER SHUFFLE_DNS; do
  curl_options+=("-DCURL_DISABLE_$feature=ON")
done

xml_version=$(dpkg-query -W -f='${source:Version}' libxml2-dev)
curl_version=$(dpkg-query -W -f='${source:Version}' libcurl4-openssl-dev)
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)
options_hash=$({ printf '%s\n' "${common_options[@]}" "${xml_options[@]}" "${curl_options[@]}"; cat "$toolchain"; } |
  sha256sum | cut -c1-12)
key="libxml2-$xml_version-curl-$curl_version-gcc-$compiler_version-$options_hash"
prefix=$cache/windows-deps-$key
if [ "${1:-}" = --prefix ]; then
  echo "$prefix"
  exit 0
fi
if [ ! -e "$prefix/.complete" ]; then
  # One build of the folder at a time, for every checkout sharing the cache: a
  # second one waits for the first, then finds the folder built and reuses it.
  mkdir -p "$cache"
  exec {lock}>"$prefix.lock"
  if ! flock -n "$lock"; then
    echo "windows-deps: another build of the Windows libraries is running; waiting for it to finish" >&2
    flock "$lock"
  fi
fi
if [ ! -e "$prefix/.complete" ]; then  # asked again: the build waited for may have made it
  # Debian's sources need a deb-src entry beside the machine's own deb entries.
  if [ -z "$(apt-cache showsrc libxml2 2>/dev/null)" ]; then
    sources=/etc/apt/sources.list.d/debian.sources
    if [ -e "$sources" ]; then
      sed 's/^Types: deb$/Types: deb-src/' "$sources" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/downbook-src.sources >/dev/null
    else
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/downbook-src.list >/dev/null
    fi
    apt_get update -qq
  fi

  # The source of the installed version or, once the archive has dropped it,
  # the newest one there of the same upstream release (the same code with
  # later Debian fixes).
  source_version() {
    local package=$1 wanted=$2 upstream newest=""
    upstream=${wanted#*:}
    upstream=${upstream%-*}
    while read -r version; do
      [ "$version" = "$wanted" ] && { echo "$wanted"; return; }
      local other=${version#*:}
      if [ "${other%-*}" = "$upstream" ] && { [ -z "$newest" ] || dpkg --compare-versions "$version" gt "$newest"; }; then
        newest=$version
      fi
    done < <(apt-cache showsrc "$package" | sed -n 's/^Version: //p')
    [ -n "$newest" ] || { echo "no source of $package $upstream in the archive" >&2; return 1; }
    echo "source of $package $wanted is gone: building $newest" >&2
    echo "$newest"
  }
  xml_source=$(source_version libxml2 "$xml_version")
  curl_source=$(source_version curl "$curl_version")

  # The sources are unpacked and built in a temporary folder, and installed into
  # a folder of this run's own beside the final one, which takes the final
  # one's name whole once complete.
  work=$(mktemp -d "${TMPDIR:-/tmp}/downbook-windows-deps.XXXXXX")
  staging=$(mktemp -d "$prefix.XXXXXX")
  trap 'rm -rf "$work" "$staging"' EXIT
  cd "$work"
  # The build's output goes to a log, shown when a step fails.
  quietly() { "$@" >>"$work/log" 2>&1 || { tail -n 60 "$work/log" >&2; return 1; }; }
  # Sources need no root: the download runs as whoever runs this.
  quietly apt-get -o APT::Sandbox::User="$(id -un)" source --download-only "libxml2=$xml_source" "curl=$curl_source"
  quietly dpkg-source -x --no-check libxml2_*.dsc libxml2
  quietly dpkg-source -x --no-check curl_*.dsc curl
  jobs=$(($(nproc) < 6 ? $(nproc) : 6))
  # Configured for the final folder, so that the files naming it (libcurl.pc,
  # xml2-config) name that one.
  build() {
    local source=$1
    shift
    local options=("${common_options[@]}" "$@")
    quietly cmake -S "$source" -B "$source-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
      "${options[@]//@work@/$work}"
    quietly cmake --build "$source-build" -j"$jobs"
    quietly cmake --install "$source-build" --prefix "$staging"
  }
  build libxml2 "${xml_options[@]}"
  build curl "${curl_options[@]}"
  for feature in SSPI NTLM SPNEGO; do
    grep -q "^supported_features=.*\b$feature\b" "$staging/lib/pkgconfig/libcurl.pc" ||
      { echo "libcurl was built without $feature" >&2; exit 1; }
  done

  touch "$staging/.complete"
  rm -rf "$prefix"
  mv -T "$staging" "$prefix"
fi
