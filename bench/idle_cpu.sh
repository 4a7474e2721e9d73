#!/usr/bin/env bash
# Measures the processor time an idle program uses in a real window over 5 seconds.
# Usage: bench/idle_cpu.sh [path to drugdata or vsdata]   (needs xvfb-run; builds nothing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/apps/drugdata}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'MONITOR COLOR\r\n' >"$work/config.asc"
measure() {
  cd "$work"
  "$program" &
  pid=$!
  sleep 2 # start-up and the first picture
  ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  before=$(ticks)
  sleep 5
  after=$(ticks)
  hz=$(getconf CLK_TCK)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v t=$((after - before)) -v hz="$hz" \
    'BEGIN { printf "idle CPU over 5 s: %.3f s (%.2f%% of one core)\n", t / hz, 100 * t / hz / 5 }'
}
export -f measure
export work program
xvfb-run -a bash -c measure
