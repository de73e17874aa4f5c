#!/usr/bin/env bash
# Builds the engine benchmark (optimised, in build-bench/) and runs it: the
# engine against SQLite at equal memory, each system in a process of its
# own, three runs in rotating order, medians and spread. Arguments go to
# db_bench, e.g.
#   scripts/bench.sh                                   # 10^4 and 10^5 records
#   scripts/bench.sh --sizes=10000,100000,1000000      # 10^6: add and walk
#   scripts/bench.sh --sizes=1000000 --full-up-to=1000000 --reps=1
#   scripts/bench.sh --diskette-cost                  # one diskette, 1 transaction vs 151 calls
#   scripts/bench.sh --lock-contrast --sizes=100000   # SQLite in both locking modes
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVIL_BENCH=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target db_bench
exec "$dir/bench/db_bench" "$@"
