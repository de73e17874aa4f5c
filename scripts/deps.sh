#!/usr/bin/env bash
# Installs the Debian packages Korvil's build and tests need, when missing.
set -euo pipefail
pkgs=(g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev tmux clang libclang-rt-dev libsqlite3-dev
  dosfstools mtools libcairo2-dev fonts-dejavu-core poppler-utils python3 time libarchive-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
