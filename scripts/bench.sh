#!/usr/bin/env bash
# Builds the engine benchmark (optimised, in build-bench/) and runs it.
# Arguments go to db_bench, e.g.  scripts/bench.sh --sizes=10000,100000,1000000
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVIL_BENCH=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target db_bench
exec "$dir/bench/db_bench" "$@"
