# Sourced by the install and package tests: a scratch directory $work removed at exit, fail
# (say why and mark the test failed; $failed), and the list of files an install must hold.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The files an install puts under the prefix /usr, one a line, sorted.
# Usage: expected_files WITH_RECTOOL [PYTHON_MODULE] (1 when rectool is built; the Python
# module's file name when it is built).
expected_files() {
  {
    cat <<'LIST'
usr/bin/drugdata
usr/bin/vsdata
usr/share/applications/drugdata.desktop
usr/share/applications/vsdata.desktop
usr/share/doc/recording-review/LICENSE
usr/share/doc/recording-review/NOTICE
usr/share/doc/recording-review/README.md
usr/share/doc/recording-review/changelog.gz
usr/share/doc/recording-review/copyright
usr/share/doc/recording-review/docs/drugdata-plot.png
usr/share/doc/recording-review/docs/vsdata-vital-signs.png
usr/share/icons/hicolor/128x128/apps/drugdata.png
usr/share/icons/hicolor/128x128/apps/vsdata.png
usr/share/icons/hicolor/256x256/apps/drugdata.png
usr/share/icons/hicolor/256x256/apps/vsdata.png
usr/share/icons/hicolor/64x64/apps/drugdata.png
usr/share/icons/hicolor/64x64/apps/vsdata.png
usr/share/man/man1/drugdata.1.gz
usr/share/man/man1/vsdata.1.gz
LIST
    if [ "$1" = 1 ]; then
      printf '%s\n' usr/bin/rectool usr/share/man/man1/rectool.1.gz
    fi
    if [ -n "${2:-}" ]; then
      printf '%s\n' "usr/lib/python3/dist-packages/$2"
    fi
  } | LC_ALL=C sort
}

# Lists the regular files and links below directory $1, relative to it, sorted.
files_below() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}
