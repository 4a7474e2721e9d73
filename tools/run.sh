#!/usr/bin/env bash
# Builds the programs, makes a working directory of sample recordings (once) and starts one of
# them there: drugdata by default, or the one named as the first argument (vsdata). Installs and
# configures only what building and running need: no tests, benchmarks or fuzzing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-drugdata}
case "$program" in drugdata|vsdata) ;; *) echo "usage: $0 [drugdata|vsdata]" >&2; exit 2;; esac
bash "$root/tools/install_packages.sh" run
build="$root/build-run"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREVIEW_TESTS=OFF \
  -DREVIEW_BENCH=OFF -DREVIEW_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "$program" make_samples
samples="$root/run"
[ -d "$samples/Recorder" ] || "$build/tools/make_samples" "$samples"
cd "$samples"
echo "Starting $program in $samples: this terminal is kept until its window closes."
exec "$build/apps/$program"
