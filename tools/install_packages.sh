#!/usr/bin/env bash
# Installs the Debian packages a task needs: "run" (default) for building and running the
# programs, "test" for that and everything the tests, benchmarks, fuzzing and CI checks use.
set -euo pipefail
run=(build-essential cmake libsdl2-dev libcli11-dev nlohmann-json3-dev)
test=("${run[@]}" libgtest-dev libbenchmark-dev libx11-dev xvfb xdotool clang libclang-rt-dev
      clang-format-14 clang-tidy-14 desktop-file-utils dpkg-dev groff-base python3 git)
case "${1:-run}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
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
