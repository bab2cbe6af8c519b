#!/usr/bin/env bash
# Builds downbook and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh program
cmake --preset default >/dev/null
cmake --build --preset default --target downbook
host=$(sed -n 's/^inline constexpr std::string_view host = "\(.*\)";$/\1/p' src/site/site.h)
if [[ $host == *.example ]]; then
  echo "note: the site's host is still the placeholder $host (src/site/site.h, site::host);" \
    "until it names the real site, every search reports that the host cannot be reached." >&2
fi
exec build/downbook
