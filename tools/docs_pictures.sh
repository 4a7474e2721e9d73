#!/usr/bin/env bash
# Makes the README's pictures again from the sample recordings: the two that rectool draws
# (a test checks they are current) and the debrief page as headless chromium shows it.
#   tools/docs_pictures.sh RECTOOL MAKE_SAMPLES [OUT_DIR]   (OUT_DIR: docs/ by default)
# Extra pages for an issue or a talk go the same way: any rectool words, then the screenshot.
set -euo pipefail
rectool=$(realpath "$1")
make_samples=$(realpath "$2")
out=$(realpath "${3:-docs}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_samples" "$work/samples" >/dev/null
r() { "$rectool" --dir "$work/samples" "$@"; }
r plot RCASE11.DAT propofol -o "$out/drugdata-plot.png"
r figure RCASE11.DAT --events --drugs propofol,isoflurane --size 1200x760 -o "$out/rectool-figure.png"
r report RCASE11.DAT -o "$work/case11.html"
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # chromium's sandbox cannot work as root
mkdir -p "$work/profile"
timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" "${sandbox[@]}" --hide-scrollbars --window-size=1280,1500 \
  --screenshot="$out/rectool-report.png" "file://$work/case11.html" 2>/dev/null
echo "made $out/drugdata-plot.png, $out/rectool-figure.png and $out/rectool-report.png"
