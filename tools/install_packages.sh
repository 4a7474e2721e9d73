#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need.
set -euo pipefail
packages=(build-essential cmake libsdl2-dev libx11-dev libgtest-dev libbenchmark-dev clang
          libcli11-dev nlohmann-json3-dev
          libclang-rt-dev xvfb xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get install -y "${missing[@]}" ||
  { "${as_root[@]}" apt-get update && "${as_root[@]}" apt-get install -y "${missing[@]}"; }
