#!/usr/bin/env bash
# Builds the programs, makes a working directory of sample recordings (once) and starts one of
# them there: drugdata by default, or the one named as the first argument (vsdata).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-drugdata}
case "$program" in drugdata|vsdata) ;; *) echo "usage: $0 [drugdata|vsdata]" >&2; exit 2;; esac
bash "$root/tools/install_packages.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target "$program" make_samples
samples="$root/run"
[ -d "$samples/Recorder" ] || "$root/build/tools/make_samples" "$samples"
cd "$samples"
exec "$root/build/apps/$program"
