#!/usr/bin/env bash
# Installs the build into an empty DESTDIR and checks that it holds exactly the listed files:
# every program, manual page, desktop entry, icon and document, and nothing else from the build
# tree. Also checks the installed desktop entries and manual pages themselves.
# Usage: install_test.sh BUILD_DIR WITH_RECTOOL [PYTHON_MODULE]
set -euo pipefail
build=$1
with_rectool=$2
python_module=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
if ! diff -u <(expected_files "$with_rectool" "$python_module") <(files_below "$work/root") \
  >"$work/diff"; then
  fail "installed files differ from the list (- missing, + unexpected):"
  cat "$work/diff"
fi

for program in "$work"/root/usr/bin/* "$work"/root/usr/lib/python3/dist-packages/*.so; do
  [ -e "$program" ] || continue
  # A run path would point into the build tree.
  if readelf -d "$program" | grep -Eq '\((RPATH|RUNPATH)\)'; then
    fail "$(basename "$program") carries a run path"
  fi
done

for entry in "$work"/root/usr/share/applications/*.desktop; do
  name=$(basename "$entry" .desktop)
  desktop-file-validate "$entry" || fail "$name.desktop does not validate"
  grep -qx "Exec=$name %f" "$entry" || fail "$name.desktop does not start $name with a folder"
  grep -qx "Icon=$name" "$entry" || fail "$name.desktop names no icon $name"
  # A MimeType would make the program a candidate default for opening folders.
  if grep -q '^MimeType=' "$entry"; then fail "$name.desktop declares a MimeType"; fi
done

for page in "$work"/root/usr/share/man/man1/*.1.gz; do
  warnings=$(gzip -dc "$page" | groff -mandoc -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page") has formatting warnings: $warnings"
done

# The machine-readable copyright file carries both licences whole, taken from LICENSE and
# NOTICE.
copyright="$work/root/usr/share/doc/recording-review/copyright"
for name in Expat Hershey; do
  grep -qx "License: $name" "$copyright" || fail "copyright lacks the $name licence"
done
for phrase in 'THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR' \
  '(mit-eddie!ci-dandelion!hurt)' '*want* to use their format... each point is described'; do
  grep -qF " $phrase" "$copyright" || fail "copyright lacks: $phrase"
done
# Each line a field, a field's continuation (indented) or the empty line between paragraphs.
bad=$(grep -nvE '^([A-Za-z-]+: .*| .*[^ ].*|)$' "$copyright" | head -3 || true)
[ -z "$bad" ] || fail "copyright lines that are no field: $bad"

[ $failed -eq 0 ] && echo "install holds exactly the listed files"
exit $failed
