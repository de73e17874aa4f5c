#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each
# briefly over a freshly made seed corpus: damaged database files
# (FUZZ_SECONDS, 30 by default), then damaged disk images for the FAT reader
# (FAT_FUZZ_SECONDS, 20). Fails on any crash, sanitizer report or hang.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-30}
fat_seconds=${FAT_FUZZ_SECONDS:-20}
cc=$(command -v clang-14 || command -v clang || true)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz.sh: clang is not installed" >&2
  exit 1
fi
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DKORVIL_FUZZ=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target db_open_fuzz db_fuzz_seeds fat_volume_fuzz fat_fuzz_seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
"$dir/fuzz/db_fuzz_seeds" "$work/corpus"
mkdir -p "$work/fat-corpus" "$work/artifacts"
"$dir/fuzz/fat_fuzz_seeds" "$work/fat-corpus"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leak checking needs ptrace, which some containers forbid; probe it on the
# seed corpus and run without it where LeakSanitizer cannot work.
leaks=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
if ! "$dir/fuzz/db_open_fuzz" -runs=0 "$work/corpus" </dev/null >"$work/probe" 2>&1 &&
  grep -q "LeakSanitizer has encountered a fatal error" "$work/probe"; then
  leaks=0
  echo "fuzz.sh: LeakSanitizer is unavailable here; running without leak checks"
fi
export ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1:symbolize=1

# run_fuzzer TARGET CORPUS SECONDS MAX_LEN
run_fuzzer() {
  local status=0
  "$dir/fuzz/$1" -max_total_time="$3" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$4" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$2" </dev/null >"$work/log" 2>&1 || status=$?
  tail -n 25 "$work/log"
  if [ "$status" -ne 0 ]; then
    echo "fuzz.sh: $1 failed (status $status); crashing inputs:" >&2
    for f in "$work/artifacts"/*; do
      [ -e "$f" ] || continue
      mkdir -p "$dir/artifacts"
      cp "$f" "$dir/artifacts/"
      echo "  $dir/artifacts/$(basename "$f")" >&2
    done
    exit 1
  fi
  echo "fuzz.sh: $1: no crash in ${3}s"
}

run_fuzzer db_open_fuzz "$work/corpus" "$seconds" 8192
run_fuzzer fat_volume_fuzz "$work/fat-corpus" "$fat_seconds" 65536
