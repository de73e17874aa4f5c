#!/usr/bin/env bash
# Benchmark of the printer sink and of PDF output, with optimised builds in
# build-bench/:
#  - the Filename Index Listing of every file, printed by korvil (under a
#    pseudo-terminal, from the Enter at the ready prompt to the job's last
#    byte) to a file sink, against korvil-export --order Idex4 writing the
#    same records in the same order to a file;
#  - the same listing through korvil's pdf: sink and through korvil-pdf
#    (from the listing's saved bytes), at N and 2N records and at a large
#    catalogue: time and peak resident memory.
# Every measurement is its own process, repeated R times (korvil and
# korvil-export taking turns); the median is shown.
#   scripts/bench_print.sh [--records=N] [--large=L] [--reps=R]
# (defaults 100000, 1000000 and 3; --large=0 leaves the large catalogue out)
set -euo pipefail
cd "$(dirname "$0")/.."
n=100000
large=1000000
reps=3
for arg in "$@"; do
  case "$arg" in
    --records=*) n=${arg#*=} ;;
    --large=*) large=${arg#*=} ;;
    --reps=*) reps=${arg#*=} ;;
    *) echo "usage: scripts/bench_print.sh [--records=N] [--large=L] [--reps=R]" >&2; exit 2 ;;
  esac
done
./scripts/deps.sh
dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVIL_BENCH=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$dir" -j 8 --target cli_catalogue_make korvil korvil-export korvil-pdf print_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench="$dir/benchterm/print_bench"

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }

# One run of a command: "seconds peak_KB" (the peak from GNU time).
timed() {
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null
  t1=$(date +%s.%N)
  echo "$(awk "BEGIN{printf \"%.3f\", $t1 - $t0}") $(cat "$work/time")"
}

# R runs of korvil printing the listing to SINK: "seconds peak_KB" medians.
korvil_runs() {
  local data=$1 sink=$2 t=() m=()
  for _ in $(seq 1 "$reps"); do
    read -r s k < <("$bench" --data "$data" --printer "$sink" --reps 1 | sed -n 's/^run 1: \([0-9.]*\) s, peak \([0-9]*\) KB.*/\1 \2/p')
    t+=("$s")
    m+=("$k")
  done
  echo "$(printf '%s\n' "${t[@]}" | median) $(printf '%s\n' "${m[@]}" | median)"
}

make_catalogue() {
  mkdir -p "$work/$1"
  "$dir/bench/cli_catalogue_make" "$work/$1" "$2" >/dev/null
}

mb() { awk "BEGIN{printf \"%.1f MB\", $1 / 1024}"; }

sizes=("$n" "$((2 * n))")
[ "$large" -gt 0 ] && sizes+=("$large")
echo "making catalogues of ${sizes[*]} records ..."
for s in "${sizes[@]}"; do make_catalogue "cat$s" "$s"; done

echo
echo "Filename Index Listing of $n records to a file, against korvil-export --order Idex4 ($reps runs each, medians)"
lt=() lm=() et=() em=()
for _ in $(seq 1 "$reps"); do
  read -r s k < <("$bench" --data "$work/cat$n" --printer "$work/list.prn" --reps 1 | sed -n 's/^run 1: \([0-9.]*\) s, peak \([0-9]*\) KB.*/\1 \2/p')
  lt+=("$s") lm+=("$k")
  read -r s k < <(timed "$dir/tools/korvil-export" --order Idex4 --data "$work/cat$n")
  et+=("$s") em+=("$k")
done
list_t=$(printf '%s\n' "${lt[@]}" | median) export_t=$(printf '%s\n' "${et[@]}" | median)
list_m=$(printf '%s\n' "${lm[@]}" | median) export_m=$(printf '%s\n' "${em[@]}" | median)
"$dir/tools/korvil-export" --order Idex4 --data "$work/cat$n" >"$work/export.csv"
echo "| what | time | peak memory | output |"
echo "|---|---:|---:|---:|"
echo "| korvil, Filename Index Listing to a file | $list_t s | $(mb "$list_m") | $(stat -c %s "$work/list.prn") bytes |"
echo "| korvil-export --order Idex4 | $export_t s | $(mb "$export_m") | $(stat -c %s "$work/export.csv") bytes |"
echo "| listing / export | $(awk "BEGIN{printf \"%.2f\", $list_t / $export_t}") | | |"

echo
echo "PDF of the Filename Index Listing ($reps runs each, medians)"
echo "| records | stream | pages | korvil pdf: time | korvil pdf: peak | korvil-pdf time | korvil-pdf peak |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
for s in "${sizes[@]}"; do
  rm -f "$work/list.prn"
  "$bench" --data "$work/cat$s" --printer "$work/list.prn" --reps 1 >/dev/null
  read -r kt km < <(korvil_runs "$work/cat$s" "pdf:$work/list.pdf")
  pt=() pm=()
  for _ in $(seq 1 "$reps"); do
    read -r t k < <(timed "$dir/tools/korvil-pdf" "$work/list.prn" "$work/conv.pdf")
    pt+=("$t") pm+=("$k")
  done
  pages=$("$dir/tools/korvil-pdf" "$work/list.prn" "$work/conv.pdf" | sed -n 's/.*: \([0-9]*\) page.*/\1/p')
  echo "| $s | $(awk "BEGIN{printf \"%.1f MB\", $(stat -c %s "$work/list.prn") / 1048576}") | $pages | $kt s | $(mb "$km") | $(printf '%s\n' "${pt[@]}" | median) s | $(mb "$(printf '%s\n' "${pm[@]}" | median)") |"
done
