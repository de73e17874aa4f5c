#!/usr/bin/env bash
# Builds the libFuzzer target for the PDF printer interpreter with clang in
# build-fuzz/ and runs it briefly from a few print jobs' bytes; fails on any
# crash, sanitizer report or hang. PDF_FUZZ_SECONDS sets the run time.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${PDF_FUZZ_SECONDS:-15}
cc=$(command -v clang-14 || command -v clang || true)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "pdf_fuzz.sh: clang is not installed" >&2
  exit 1
fi
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DKORVIL_FUZZ=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target pdf_interpret_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
# Seeds: the first byte is the printer; control strings of each model with
# their NULs, text, CR LF and form feeds.
printf '\000\033W\001\000 GAMES \033W\000\r\n\033\017\000Cat\033\022\000\r\n\014' >"$work/corpus/epson"
printf '\001\033A\006\000\033S\000x\r\n\033T\000\033@\000\017\000y\022\000\r\n' >"$work/corpus/brother"
printf '\002\033\016\000W\033\017\000\017\000u\016\000\033\023\000\r\n\014\014z' >"$work/corpus/tandy"
printf '\003\033!\000w\033"\000\033K\002\000b\033M\000\033\032I\000\r\n' >"$work/corpus/toshiba"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:symbolize=1
status=0
"$dir/fuzz/pdf_interpret_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" </dev/null >"$work/log" 2>&1 || status=$?
tail -n 12 "$work/log"
if [ "$status" -ne 0 ]; then
  echo "pdf_fuzz.sh: the fuzzer failed (status $status); crashing inputs:" >&2
  for f in "$work/artifacts"/*; do
    [ -e "$f" ] || continue
    mkdir -p "$dir/artifacts"
    cp "$f" "$dir/artifacts/"
    echo "  $dir/artifacts/$(basename "$f")" >&2
  done
  exit 1
fi
echo "pdf_fuzz.sh: no crash in ${seconds}s"
