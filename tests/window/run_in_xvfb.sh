#!/usr/bin/env bash
# Runs a command in a virtual X display of its own. The server picks a free display number
# itself and reports it (-displayfd), so that several runs on one machine never share a display
# or race for the same number.
set -euo pipefail
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window tests need $tool (apt-get install xvfb xdotool)" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb=
finish() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
# The server writes the number once it accepts connections; end of file means it gave up.
number=
read -r -t 60 number <"$work/display" || true
if [ -z "$number" ]; then
  echo "the virtual display did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
