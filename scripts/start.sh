#!/usr/bin/env bash
# Starts a built Korvil in this terminal, in the user's data directory:
# ${XDG_DATA_HOME:-~/.local/share}/korvil (made when missing), where the
# catalogue, korvil.ini and the printer file korvil.prn then live, out of
# the source tree. --data-dir DIR (first) starts it in DIR instead.
# Any other arguments are passed on to korvil (see korvil --help); relative
# paths in --drive and --printer are taken from the directory this script
# was started in. Drive A: is the sample diskette image build/sample-a.img
# (made when missing) unless the arguments map A: themselves.
# KORVIL_BUILD_DIR names another build directory than build/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVIL_BUILD_DIR:-$here/build}"

data_home="${XDG_DATA_HOME:-}"
case "$data_home" in /*) ;; *) data_home="$HOME/.local/share" ;; esac
data="$data_home/korvil"
case "${1:-}" in
  --data-dir) data=${2:?"--data-dir needs a directory"}; shift 2 ;;
  --data-dir=*) data=${1#--data-dir=}; shift ;;
esac
mkdir -p -- "$data"
data="$(cd -- "$data" && pwd)"

# A path as korvil will see it from the data directory.
absolute() {
  case "$1" in /*) printf '%s' "$1" ;; *) printf '%s' "$PWD/$1" ;; esac
}
# A printer sink: a file or device path, pdf:PATH or |COMMAND.
sink() {
  case "$1" in
    \|*) printf '%s' "$1" ;;
    pdf:*) printf 'pdf:%s' "$(absolute "${1#pdf:}")" ;;
    *) printf '%s' "$(absolute "$1")" ;;
  esac
}
# A drive mapping LETTER=PATH (or LETTER:=PATH).
drive() {
  case "$1" in
    *=*) printf '%s=%s' "${1%%=*}" "$(absolute "${1#*=}")" ;;
    *) printf '%s' "$1" ;;
  esac
}

args=()
maps_a=0
while [ $# -gt 0 ]; do
  case "$1" in
    --drive)
      [ $# -ge 2 ] || { args+=("$1"); shift; continue; }
      args+=(--drive "$(drive "$2")")
      case "$2" in [Aa]=* | [Aa]:=*) maps_a=1 ;; esac
      shift 2 ;;
    --drive=*)
      args+=("--drive=$(drive "${1#--drive=}")")
      case "${1#--drive=}" in [Aa]=* | [Aa]:=*) maps_a=1 ;; esac
      shift ;;
    --printer)
      [ $# -ge 2 ] || { args+=("$1"); shift; continue; }
      args+=(--printer "$(sink "$2")")
      shift 2 ;;
    --printer=*)
      args+=("--printer=$(sink "${1#--printer=}")")
      shift ;;
    *) args+=("$1"); shift ;;
  esac
done

if [ "$maps_a" -eq 0 ]; then
  sample="$build/sample-a.img"
  [ -f "$sample" ] || "$here/scripts/sample_disk.sh" "$sample"
  args=(--drive "A=$sample" "${args[@]}")
fi

printf "Korvil's data directory (the catalogue, korvil.ini, korvil.prn):\n  %s\n" "$data"
cd -- "$data"
exec "$build/korvil" "${args[@]}"
