#!/usr/bin/env bash
# Installs what is missing, builds Korvil and its tools (korvil-check, the
# catalogue commands, korvil-pdf) and starts Korvil in this terminal.
# Any arguments are passed on to korvil (see korvil --help). Drive A: is the
# sample diskette image build/sample-a.img (made when missing) unless the
# arguments map A: themselves.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIL_TESTS=OFF >/dev/null
cmake --build "$here/build" -j "$(nproc)"

# Does the command line map drive A: (--drive A=..., --drive=a:=...)?
maps_a=0
prev=""
for arg in "$@"; do
  value=""
  if [ "$prev" = "--drive" ]; then value=$arg; fi
  case "$arg" in --drive=*) value=${arg#--drive=} ;; esac
  case "$value" in [Aa]=* | [Aa]:=*) maps_a=1 ;; esac
  prev=$arg
done

extra=()
if [ "$maps_a" -eq 0 ]; then
  sample="$here/build/sample-a.img"
  [ -f "$sample" ] || "$here/scripts/sample_disk.sh" "$sample"
  extra=(--drive "A=$sample")
fi
exec "$here/build/korvil" "${extra[@]}" "$@"
