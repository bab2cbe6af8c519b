#!/usr/bin/env bash
# Cross-builds static libxml2 and libcurl for the Windows build from Debian's
# source packages of the versions installed natively, into a prefix under the
# user's cache folder. A prefix already built for these versions is reused.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-w64-x86_64.cmake
cache=${XDG_CACHE_HOME:-$HOME/.cache}/downbook
read -r -a sudo_cmd <<<"${SUDO:-}"
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 "$@"; }

xml_version=$(dpkg-query -W -f='${source:Version}' libxml2-dev)
curl_version=$(dpkg-query -W -f='${source:Version}' libcurl4-openssl-dev)
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)
key="libxml2-$xml_version-curl-$curl_version-gcc-$compiler_version"
prefix=$cache/windows-deps-$key
if [ ! -e "$prefix/.complete" ]; then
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

  work=$(mktemp -d "${TMPDIR:-/tmp}/downbook-windows-deps.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  # The build's output goes to a log, shown when a step fails.
  quietly() { "$@" >>"$work/log" 2>&1 || { tail -n 60 "$work/log" >&2; return 1; }; }
  # Sources need no root: the download runs as whoever runs this.
  quietly apt-get -o APT::Sandbox::User="$(id -un)" source --download-only "libxml2=$xml_source" "curl=$curl_source"
  quietly dpkg-source -x --no-check libxml2_*.dsc libxml2
  quietly dpkg-source -x --no-check curl_*.dsc curl
  staging=$prefix.partial
  rm -rf "$staging"
  jobs=$(($(nproc) < 6 ? $(nproc) : 6))
  common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
          -DCMAKE_INSTALL_PREFIX="$staging" -DBUILD_SHARED_LIBS=OFF)

  # Only the HTML parser over text already in memory. The legacy option keeps
  # each new thread's default HTML handlers set up.
  quietly cmake -S libxml2 -B libxml2-build "${common[@]}" \
    -DLIBXML2_WITH_LEGACY=ON -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF \
    -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_THREADS=ON
  quietly cmake --build libxml2-build -j"$jobs"
  quietly cmake --install libxml2-build

  # HTTP only, with zlib for gzip and deflate, Schannel so that an https
  # redirect is verified against the Windows certificate store, and SSPI so
  # that a proxy asking for Negotiate or NTLM gets the user's credentials.
  quietly cmake -S curl -B curl-build "${common[@]}" -DBUILD_TESTING=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_WINDOWS_SSPI=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON \
    -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF -DBUILD_CURL_EXE=OFF -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  quietly cmake --build curl-build -j"$jobs"
  quietly cmake --install curl-build
  for feature in SSPI NTLM SPNEGO; do
    grep -q "^supported_features=.*\b$feature\b" "$staging/lib/pkgconfig/libcurl.pc" ||
      { echo "libcurl was built without $feature" >&2; exit 1; }
  done

  touch "$staging/.complete"
  rm -rf "$prefix"
  mv "$staging" "$prefix"
fi
# The toolchain file looks for the libraries here.
ln -sfn "$(basename "$prefix")" "$cache/windows-deps"
