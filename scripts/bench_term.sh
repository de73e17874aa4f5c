#!/usr/bin/env bash
# Builds korvil and the terminal benchmark (in build-bench/) and runs it:
# bytes written to the terminal and answer time per keystroke in the main
# menu, against a whole-screen repaint. Arguments go to term_bench
# (--keys N, --binary PATH).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$here" -B "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DKORVIL_BENCH=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$here/build-bench" -j "$(nproc)" --target korvil term_bench
exec "$here/build-bench/benchterm/term_bench" "$@"
