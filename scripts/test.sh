#!/usr/bin/env bash
# Installs what is missing, builds Korvil twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=${KORVIL_JOBS:-$(nproc)}  # KORVIL_JOBS caps the parallel jobs on a shared machine
status=0
for variant in plain asan; do
  dir=build-test-$variant
  flags=(-DKORVIL_WERROR=ON)
  [ "$variant" = asan ] && flags+=(-DKORVIL_SANITIZE=ON)
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($variant build)"
  (cd "$dir" && ctest --output-on-failure -j "$jobs") || status=1
done
for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra" || status=1
done
exit $status
