#!/usr/bin/env bash
# Benchmark of the catalogue commands: korvil-export and korvil-find over a
# catalogue of N records (default 1000000), and korvil-batch over M diskette
# images (default 200). Optimised build in build-bench/; each measurement is
# run three times and the median is shown.
#   scripts/bench_cli.sh [N] [M]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
n=${1:-1000000}
m=${2:-200}
dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVIL_BENCH=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target cli_catalogue_make korvil-export korvil-find korvil-batch >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools="$dir/tools"

# Median of three runs of a command, in seconds.
median3() {
  local times=()
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    times+=("$(awk "BEGIN{print $t1 - $t0}")")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}

mkdir "$work/cat"
echo "making a catalogue of $n records ..."
t0=$(date +%s.%N)
"$dir/bench/cli_catalogue_make" "$work/cat" "$n"
t1=$(date +%s.%N)
printf 'catalogue made in %.1f s (%s bytes)\n' "$(awk "BEGIN{print $t1 - $t0}")" "$(du -cb "$work"/cat/* | tail -1 | cut -f1)"

t=$(median3 "$tools/korvil-export" --data "$work/cat")
printf 'export csv:           %8.3f s  %10.0f records/s\n' "$t" "$(awk "BEGIN{print $n / $t}")"
t=$(median3 "$tools/korvil-export" --format json --data "$work/cat")
printf 'export json:          %8.3f s  %10.0f records/s\n' "$t" "$(awk "BEGIN{print $n / $t}")"
t=$(median3 "$tools/korvil-export" --order Idex4 --data "$work/cat")
printf 'export in Idex4 order:%8.3f s  %10.0f records/s\n' "$t" "$(awk "BEGIN{print $n / $t}")"
hits=$("$tools/korvil-find" 'GAME12*' --data "$work/cat" | wc -l)
t=$(median3 "$tools/korvil-find" 'GAME12*' --data "$work/cat")
printf 'find GAME12* (prefix, %s hits): %.3f s\n' "$hits" "$t"
hits=$("$tools/korvil-find" '*.BAT' --data "$work/cat" | wc -l || true)
t=$(median3 "$tools/korvil-find" '*.BAT' --data "$work/cat")
printf 'find *.BAT (whole index, %s hits): %.3f s\n' "$hits" "$t"
t=$(median3 "$tools/korvil-find" 'Collection 4711' --field title --data "$work/cat")
printf 'find a title (all disks): %.3f s\n' "$t"

echo "making $m diskette images ..."
mkdir "$work/img" "$work/files"
for i in $(seq 1 20); do head -c $((i * 700)) /dev/urandom >"$work/files/FILE$i.DAT"; done
for i in $(seq 1 "$m"); do
  img=$(printf '%s/img/disk%04d.img' "$work" "$i")
  mkfs.fat -C -n "D$i" "$img" 1440 >/dev/null
  MTOOLS_SKIP_CHECK=1 mcopy -i "$img" "$work"/files/FILE$((i % 20 + 1)).DAT "$work"/files/FILE$(((i + 7) % 20 + 1)).DAT ::/
done
best=()
for _ in 1 2 3; do
  rm -rf "$work/batch" && mkdir "$work/batch"
  t0=$(date +%s.%N)
  "$tools/korvil-batch" --detail --data "$work/batch" "$work/img" >/dev/null
  t1=$(date +%s.%N)
  best+=("$(awk "BEGIN{print $t1 - $t0}")")
done
t=$(printf '%s\n' "${best[@]}" | sort -n | sed -n 2p)
printf 'batch --detail, %s images: %.3f s  %.0f images/s\n' "$m" "$t" "$(awk "BEGIN{print $m / $t}")"
