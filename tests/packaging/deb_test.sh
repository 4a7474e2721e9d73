#!/usr/bin/env bash
# Builds the Debian package, checks its file list and its dependencies, has lintian check it,
# unpacks it and runs the programs' --version and --help from the unpacked tree without a
# display.
# Usage: deb_test.sh BUILD_DIR WITH_RECTOOL VERSION
set -euo pipefail
build=$1
with_rectool=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one package, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}
[ "$(basename "$deb")" = "recording-review_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file named $(basename "$deb")"

listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
diff -u <(expected_files "$with_rectool") <(echo "$listed") >"$work/diff" ||
  { fail "package files differ from the list (- missing, + unexpected):"; cat "$work/diff"; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsdl2-2.0-0 libstdc++6 zlib1g; do
  [[ "$depends" == *"$library "* ]] || fail "Depends lacks $library: $depends"
done

# Debian's own package check: not one error or warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
    { fail "lintian finds faults:"; grep -v 'running with root privileges' "$work/lintian"; }
else
  fail "lintian is not installed (bash tools/install_packages.sh test installs it)"
fi

dpkg-deb -x "$deb" "$work/root"
programs=(drugdata vsdata)
[ "$with_rectool" = 1 ] && programs+=(rectool)
for program in "${programs[@]}"; do
  binary="$work/root/usr/bin/$program"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --version) || fail "$program --version failed"
  [ "$out" = "$program $version" ] || fail "$program --version said: $out"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --help) || fail "$program --help failed"
  [[ "$out" == *Usage* && "$out" == *"$program"* ]] || fail "$program --help said: $out"
done

[ $failed -eq 0 ] && echo "package built, unpacked and ran"
exit $failed
