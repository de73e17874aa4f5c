#!/usr/bin/env bash
# Builds the sample diskette image (1.44 MB, FAT12) at the path given: label
# DEMODISK, a few files, a sub-directory, and hidden, system and read-only
# files, all with fixed dates. Made with dosfstools and mtools.
set -euo pipefail
out=${1:?usage: sample_disk.sh IMAGE}
export MTOOLS_SKIP_CHECK=1 TZ=UTC SOURCE_DATE_EPOCH=662860800  # 3 Jan 1991
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
img="$tmp/sample.img"
mkfs.fat -C --invariant "$img" 1440 >/dev/null
mlabel -i "$img" ::DEMODISK
# put NAME STAMP TEXT...: a file with the text and the time stamp.
put() {
  local name=$1 stamp=$2
  shift 2
  printf '%s\r\n' "$@" >"$tmp/f"
  touch -d "$stamp" "$tmp/f"
  mcopy -m -i "$img" "$tmp/f" "::/$name"
}
put IO.SYS "1991-01-03 05:00:00" "system file of the sample diskette"
put README.TXT "1991-01-03 09:15:00" "Sample diskette for Korvil." "Catalogue it from the main menu."
put GAME.EXE "1990-11-20 14:42:00" "$(head -c 3000 /dev/zero | tr '\0' 'G')"
put CONFIG.SYS "1991-01-02 18:05:00" "FILES=20" "BUFFERS=15"
put HIDDEN.DAT "1991-01-03 12:30:00" "a hidden file"
put READ.ME "1991-01-03 12:31:00" "This file is read-only."
mmd -i "$img" ::/DOCS
put DOCS/MANUAL.TXT "1990-12-24 10:00:00" "$(head -c 1500 /dev/zero | tr '\0' 'M')"
put DOCS/NOTES.TXT "1990-12-31 23:59:00" "Notes."
mattrib -i "$img" +s +h +r ::/IO.SYS
mattrib -i "$img" +h ::/HIDDEN.DAT
mattrib -i "$img" +r ::/READ.ME
mattrib -i "$img" -a ::/CONFIG.SYS
mv "$img" "$out"
