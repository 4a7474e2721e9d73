#!/usr/bin/env bash
# Runs the real-window tests in a virtual X display of their own.
set -euo pipefail
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "window tests need $tool (apt-get install xvfb xdotool)" >&2; exit 1; }
done
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
