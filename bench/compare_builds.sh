#!/usr/bin/env bash
# Two builds of rectool side by side on the same inputs, each command timed as a whole process in
# interleaved pairs (farm-bench --vs): the figures that show a rework costs no speed.
#   bench/compare_builds.sh OLD_RECTOOL NEW_RECTOOL MAKE_SAMPLES MAKE_BENCH_RECORDING [RUNS]
# The inputs live in /dev/shm where it exists: the long patient-like recording, and the samples
# copied ten times over (430 recordings) for the commands over many.
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
make_samples=$(realpath "$3")
make_bench=$(realpath "$4")
runs=${5:-11}
base=/dev/shm
[ -d "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$make_bench" "$work/long" >/dev/null
"$make_samples" "$work/one" >/dev/null
mkdir -p "$work/many/Recorder"
for i in 0 1 2 3 4 5 6 7 8 9; do
  for f in "$work"/one/Recorder/RCASE*.DAT; do
    n=$(basename "$f" .DAT)
    cp "$f" "$work/many/Recorder/R${i}${n#RCASE}.DAT"
    d="$work/one/Recorder/D${n#R}.DAT"
    [ -f "$d" ] && cp "$d" "$work/many/Recorder/D${i}${n#RCASE}.DAT"
  done
done
cd "$work"
compare() {
  local what=$1
  shift
  echo "== $what"
  farm-bench -n "$runs" --timeout 600 --vs "sh -c 'exec $old $* >/dev/null'" -- \
    sh -c "exec $new $* >/dev/null" 2>&1 | grep -E "^(A|B) wall|^A/B (wall|cpu)|^(A|B) peak" || true
}
compare "vitals CSV, 65,535 samples" --dir long vitals RLONG.DAT --format csv -o vitals.csv
compare "vitals table" --dir long vitals RLONG.DAT -o vitals.txt
compare "drug CSV, inhaled, 100,000 samples" --dir long drug RLONG.DAT isoflurane --format csv -o iso.csv
compare "drug CSV, intravenous" --dir long drug RLONG.DAT propofol --format csv -o prop.csv
compare "events CSV" --dir long events RLONG.DAT --format csv -o events.csv
compare "export CSV, 430 recordings" --dir many export --format csv --out x
compare "dataset, 430 recordings, 10 s grid" --dir many dataset --interval 10 -o d.csv
compare "report --out, 430 recordings" --dir many report --out r
compare "figure SVG" --dir long figure RLONG.DAT --events -o f.svg
