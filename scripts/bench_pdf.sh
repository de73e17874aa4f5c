#!/usr/bin/env bash
# Builds the PDF output benchmark (optimised, in build-bench/) and runs it:
# 10,000-label jobs and a 10,000-line report drawn as PDF, in labels and
# pages per second. Arguments go to pdf_bench, e.g.  scripts/bench_pdf.sh --labels=50000
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
dir=build-bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVIL_BENCH=ON -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target pdf_bench
exec "$dir/bench/pdf_bench" "$@"
