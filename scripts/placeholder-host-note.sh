#!/usr/bin/env bash
# Warns, on standard error, when the site's host built into the program is
# still the placeholder; the argument says what that means for the caller.
# Usage: scripts/placeholder-host-note.sh "what follows from it"
set -euo pipefail
cd "$(dirname "$0")/.."
host=$(sed -n 's/^inline constexpr std::string_view host = "\(.*\)";$/\1/p' src/site/site.h)
if [[ $host == *.example ]]; then
  echo "note: the site's host is still the placeholder $host (src/site/site.h, site::host); $1" >&2
fi
