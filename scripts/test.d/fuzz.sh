#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each briefly:
# damaged database files over a freshly made seed corpus, printer byte
# streams for the PDF printer interpreter from a few print jobs' bytes, and
# damaged disk images for the FAT reader from small sound images, and
# damaged archives of every kind for the deep reading's archive lister from
# small sound archives. Fails on any crash, sanitizer report or hang.
# FUZZ_SECONDS sets the database run's time (30), PDF_FUZZ_SECONDS the
# interpreter's (15), FAT_FUZZ_SECONDS the FAT reader's (20),
# ARCHIVE_FUZZ_SECONDS the archive lister's (20).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-30}
pdf_seconds=${PDF_FUZZ_SECONDS:-15}
fat_seconds=${FAT_FUZZ_SECONDS:-20}
archive_seconds=${ARCHIVE_FUZZ_SECONDS:-20}
cc=$(command -v clang-14 || command -v clang || true)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz.sh: clang is not installed" >&2
  exit 1
fi
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DKORVIL_FUZZ=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target db_open_fuzz db_fuzz_seeds pdf_interpret_fuzz fat_volume_fuzz fat_fuzz_seeds \
  archive_fuzz archive_fuzz_seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/pdf_corpus" "$work/fat_corpus" "$work/archive_corpus" "$work/artifacts"
"$dir/fuzz/db_fuzz_seeds" "$work/corpus"
"$dir/fuzz/fat_fuzz_seeds" "$work/fat_corpus"
"$dir/fuzz/archive_fuzz_seeds" "$work/archive_corpus"
# Interpreter seeds: the first byte is the printer; control strings of each
# model with their NULs, text, CR LF and form feeds.
printf '\000\033W\001\000 GAMES \033W\000\r\n\033\017\000Cat\033\022\000\r\n\014' >"$work/pdf_corpus/epson"
printf '\001\033A\006\000\033S\000x\r\n\033T\000\033@\000\017\000y\022\000\r\n' >"$work/pdf_corpus/brother"
printf '\002\033\016\000W\033\017\000\017\000u\016\000\033\023\000\r\n\014\014z' >"$work/pdf_corpus/tandy"
printf '\003\033!\000w\033"\000\033K\002\000b\033M\000\033\032I\000\r\n' >"$work/pdf_corpus/toshiba"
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

# run_fuzzer TARGET SECONDS CORPUS MAX_LEN
run_fuzzer() {
  local status=0
  "$dir/fuzz/$1" -max_total_time="$2" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$4" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$3" </dev/null >"$work/log" 2>&1 || status=$?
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
  echo "fuzz.sh: $1: no crash in ${2}s"
}

run_fuzzer db_open_fuzz "$seconds" "$work/corpus" 8192
run_fuzzer pdf_interpret_fuzz "$pdf_seconds" "$work/pdf_corpus" 65536
run_fuzzer fat_volume_fuzz "$fat_seconds" "$work/fat_corpus" 65536
run_fuzzer archive_fuzz "$archive_seconds" "$work/archive_corpus" 65536
