#!/usr/bin/env bash
# Installs what is missing, builds Korvil and its tools (korvil-check, the
# catalogue commands, korvil-pdf) and starts Korvil in this terminal, in the
# user's data directory ${XDG_DATA_HOME:-~/.local/share}/korvil (made when
# missing; --data-dir DIR first chooses another). Any other arguments are
# passed on to korvil (see korvil --help). Drive A: is the sample diskette
# image build/sample-a.img (made when missing) unless the arguments map A:
# themselves. See scripts/start.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$here/build" -j "$(nproc)"
exec "$here/scripts/start.sh" "$@"
