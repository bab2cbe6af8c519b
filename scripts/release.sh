#!/usr/bin/env bash
# Makes the release archive of the commit checked out: builds downbook.exe as
# the README says, then packs it with the readers' guide in Chinese and the
# SHA-256 checksums of both into build-windows/downbook-<version>-windows.zip.
# One commit gives one archive, byte for byte: the files carry the commit's
# time, fixed permissions and a fixed order, and nothing of the machine or
# the user that made it.
# Usage: scripts/release.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
if [ -n "$(git status --porcelain)" ]; then
  echo "release: the checkout has changes that are not committed; a release is made from a commit:" >&2
  git status --short >&2
  exit 1
fi
commit=$(git rev-parse HEAD)
commit_time=$(git log -1 --format=%ct)
version=$(sed -n 's/^project(downbook VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

scripts/install-deps.sh windows
cmake --preset windows >/dev/null
cmake --build --preset windows --target downbook
scripts/placeholder-host-note.sh "every search of this downbook.exe reports that the host cannot be reached."

name=downbook-$version
archive=build-windows/$name-windows.zip
staging=$(mktemp -d build-windows/release.XXXXXX)
trap 'rm -rf "$staging"' EXIT
folder=$staging/$name
mkdir "$folder"
cp build-windows/downbook.exe "$folder/downbook.exe"
# Text for Notepad: UTF-8 with a byte-order mark, which every Notepad since
# Windows 7 takes for UTF-8, and CR LF line ends.
for_notepad() { printf '\xef\xbb\xbf'; sed 's/$/\r/'; }
sed -e "s/@VERSION@/$version/g" -e "s/@COMMIT@/$commit/g" docs/guide.zh-CN.txt | for_notepad >"$folder/README.txt"
# sha256sum -c reads these lines with their CR.
(cd "$folder" && sha256sum downbook.exe README.txt) | sed 's/$/\r/' >"$folder/SHA256SUMS.txt"
chmod 755 "$folder/downbook.exe"
chmod 644 "$folder/README.txt" "$folder/SHA256SUMS.txt"
touch -d "@$commit_time" "$folder"/*

# Info-ZIP's zip: -X leaves out the owner and the extra time fields, -D the
# folder's own entry; the times go in as UTC. ZIPOPT or ZIP would add options.
rm -f "$archive"
(cd "$staging" && env -u ZIPOPT -u ZIP TZ=UTC zip -X -D -9 -q "$here/$archive" \
  "$name/downbook.exe" "$name/README.txt" "$name/SHA256SUMS.txt")
echo "release: $archive, of commit $commit"
sha256sum build-windows/downbook.exe "$archive"
