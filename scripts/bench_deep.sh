#!/usr/bin/env bash
# Benchmark of deep cataloguing: korvil-batch --deep over N made 1.44 MB
# diskette images (default 1000) of 200 deep entries each, half of them
# below the root (a sub-directory tree of three directories and 97 files)
# and half inside the
# root's two zip archives (50 members each), 500 images to a tray (a tray
# holds disks 1 to 999). Each image has its own volume
# label, so none is skipped as a duplicate. Optimised build in build-bench/;
# three runs, each into a fresh catalogue, the median shown; fails when the
# median is below MIN images a second (default 200).
#   scripts/bench_deep.sh [N] [MIN]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
n=${1:-1000}
min=${2:-200}
dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVIL_BENCH=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$dir" -j 8 --target korvil-batch korvil-export >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools="$dir/tools"
export MTOOLS_SKIP_CHECK=1

echo "making $n images of 200 deep entries ..."
python3 - "$work" "$n" <<'PY'
import os, subprocess, sys, zipfile
work, n = sys.argv[1], int(sys.argv[2])
tree = os.path.join(work, "tree")
os.makedirs(tree)
for d in range(4):
    sub = os.path.join(tree, "DOCS", "PART%d" % d) if d else os.path.join(tree, "DOCS")
    os.makedirs(sub, exist_ok=True)
    # DOCS holds 25 files and PART1..3 24 each: with the three
    # directories 100 entries below the root.
    for f in range(25 if d == 0 else 24):
        with open(os.path.join(sub, "F%d_%02d.TXT" % (d, f)), "w") as out:
            out.write(("line %d of file %d\n" % (f, d)) * 20)
for z in "AB":
    with zipfile.ZipFile(os.path.join(tree, "%s.ZIP" % z), "w", zipfile.ZIP_DEFLATED) as zf:
        for m in range(50):
            zf.writestr("GAME%s/M%02d.DAT" % (z, m), ("member %d " % m) * 40)
for f in range(6):
    with open(os.path.join(tree, "ROOT%d.COM" % f), "w") as out:
        out.write("x" * 500)
img = os.path.join(work, "template.img")
subprocess.run(["mkfs.fat", "-C", "--invariant", "-n", "BENCH", img, "1440"], check=True, stdout=subprocess.DEVNULL)
entries = [os.path.join(tree, e) for e in sorted(os.listdir(tree))]
subprocess.run(["mcopy", "-s", "-m", "-i", img] + entries + ["::/"], check=True)
data = bytearray(open(img, "rb").read())
# The volume label stands in the boot sector (offset 43) and as the root
# directory's volume entry.
bps = data[11] | data[12] << 8
root = (data[14] | data[15] << 8) * bps + data[16] * (data[22] | data[23] << 8) * bps
label_at = next(root + i * 32 for i in range(224) if data[root + i * 32 + 11] == 0x08)
# A tray holds disks 1 to 999: the images go to trays of 500 each.
for i in range(n):
    tray_dir = os.path.join(work, "images", "T%d" % (i // 500 + 1))
    os.makedirs(tray_dir, exist_ok=True)
    label = ("BENCH%06d" % i).encode().ljust(11)
    data[43:54] = label
    data[label_at:label_at + 11] = label
    with open(os.path.join(tray_dir, "D%06d.IMG" % i), "wb") as out:
        out.write(data)
PY

times=()
for run in 1 2 3; do
  rm -rf "$work/cat"
  mkdir "$work/cat"
  t0=$(date +%s.%N)
  status=0
  for tray_dir in "$work"/images/T*; do
    "$tools/korvil-batch" --deep --tray "${tray_dir##*/T}" --data "$work/cat" "$tray_dir" >/dev/null || status=$?
  done
  t1=$(date +%s.%N)
  [ "$status" -eq 0 ] || { echo "bench_deep.sh: korvil-batch --deep failed (status $status)" >&2; exit 1; }
  entries=$(( $("$tools/korvil-export" --deep --data "$work/cat" | wc -l) - 1 ))
  [ "$entries" -eq $((n * 200)) ] || { echo "bench_deep.sh: $entries deep entries, not $((n * 200))" >&2; exit 1; }
  t=$(awk "BEGIN{print $t1 - $t0}")
  printf 'run %d: %.3f s, %.0f images/s, %d deep entries\n' "$run" "$t" "$(awk "BEGIN{print $n / $t}")" "$entries"
  times+=("$t")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
rate=$(awk "BEGIN{printf \"%.0f\", $n / $median}")
printf 'korvil-batch --deep, %d images: median %.3f s, %s images/s\n' "$n" "$median" "$rate"
if [ "$rate" -lt "$min" ]; then
  echo "bench_deep.sh: below $min images a second" >&2
  exit 1
fi
