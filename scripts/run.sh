#!/usr/bin/env bash
# Builds downbook and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh program
cmake --preset default >/dev/null
cmake --build --preset default --target downbook
scripts/placeholder-host-note.sh "until it names the real site, every search reports that the host cannot be reached."
exec build/downbook
