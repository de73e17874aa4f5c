#!/usr/bin/env bash
# Installs what is missing, builds Korvil and its tools (korvil-check) and
# starts Korvil in this terminal.
# Any arguments are passed on to korvil (see korvil --help).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$here/build" -j "$(nproc)"
exec "$here/build/korvil" "$@"
