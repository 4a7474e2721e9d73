#!/usr/bin/env bash
# Installs the Debian packages a task needs: "run" (default) for building and running the
# programs, "test" for that and everything the tests, benchmarks, fuzzing and CI checks use.
# Packages already installed are left alone, so once they are all there no root is needed.
set -euo pipefail
run=(build-essential cmake libsdl2-dev libcli11-dev nlohmann-json3-dev zlib1g-dev libedf-dev
     libdragonbox-dev)
# file: CPack's dependency scan; lintian: the package check; chromium, libxml2-utils and
# poppler-utils: the browser checks of the pages, figures and printed PDFs; python3-pandas and
# r-base-core: the README's examples in Python and R, run as written; pybind11-dev, python3-dev,
# python3-numpy and python3-pytest: the Python module and its tests; python3-mne: EDF files read
# back as researchers read them.
test=("${run[@]}" libgtest-dev libbenchmark-dev libx11-dev xvfb xdotool clang libclang-rt-dev
      clang-format-14 clang-tidy-14 desktop-file-utils dpkg-dev groff-base python3 git file
      lintian chromium libxml2-utils poppler-utils python3-pandas r-base-core pybind11-dev
      python3-dev python3-numpy python3-pytest python3-mne)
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
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "$(basename "$0"): missing Debian packages: ${missing[*]}; installing them needs root" \
      "or sudo: run this as root once (or install sudo), then again as yourself" >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Another package manager may be at work (an unattended upgrade, a second install): apt-get then
# waits up to three minutes for the lock it holds instead of failing at once. That wait does not
# cover the lock of the package lists, so an update that finds them locked is tried again over
# the same three minutes.
apt=("${as_root[@]}" apt-get -o DPkg::Lock::Timeout=180)
update() {
  local err tries=18
  err=$(mktemp)
  until "${apt[@]}" update 2>"$err"; do
    cat "$err" >&2
    if ! grep -q "Could not get lock" "$err" || [ $((tries -= 1)) -eq 0 ]; then
      rm -f "$err"
      return 1
    fi
    sleep 10
  done
  cat "$err" >&2
  rm -f "$err"
}
"${apt[@]}" install -y "${missing[@]}" || { update && "${apt[@]}" install -y "${missing[@]}"; }
