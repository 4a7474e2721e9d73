#!/usr/bin/env bash
# Measures the processor time an idle program uses in a real window over 5 seconds.
# Usage: bench/idle_cpu.sh [path to drugdata or vsdata]   (needs Xvfb; builds nothing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/apps/drugdata}")
if [ -z "${DISPLAY:-}" ]; then
  exec "$root/tests/window/run_in_xvfb.sh" bash "$0" "$program"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'MONITOR COLOR\r\n' >"$work/config.asc"
cd "$work"
"$program" 2>/dev/null &
pid=$!
sleep 2 # start-up and the first picture
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep 5
after=$(ticks)
hz=$(getconf CLK_TCK)
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
awk -v t=$((after - before)) -v hz="$hz" -v p="$(basename "$program")" \
  'BEGIN { printf "%s idle over 5 s: %.2f s of processor time (%.2f%% of one core)\n", p, t / hz, 100 * t / hz / 5 }'
