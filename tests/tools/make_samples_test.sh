#!/usr/bin/env bash
# The sample generator's command line: help and unknown options never become folders, a folder
# is made with its recordings, and a list that cannot be written is an error.
# Usage: make_samples_test.sh MAKE_SAMPLES
set -uo pipefail
make_samples=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cwd" && cd "$work/cwd" || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

for option in --help -h; do
  out=$("$make_samples" "$option" 2>&1)
  rc=$?
  [ $rc -eq 0 ] && [[ "$out" == "Usage: make_samples DIRECTORY"* ]] ||
    fail "$option: exit $rc, said: $out"
done
for args in --bogus -x "" "a b" "-- --help extra"; do
  # shellcheck disable=SC2086 # the words of $args are the arguments
  "$make_samples" $args >/dev/null 2>"$work/err"
  rc=$?
  [ $rc -eq 2 ] && grep -q '^Usage: make_samples DIRECTORY' "$work/err" ||
    fail "'$args': exit $rc, said: $(cat "$work/err")"
done
leftovers=$(ls -A)
[ -z "$leftovers" ] || fail "options left files behind: $leftovers"

"$make_samples" -- -samples >"$work/list" || fail "'-- -samples' failed"
recorders=$(find ./-samples/Recorder -name '[Rr]*.[Dd][Aa][Tt]' | wc -l)
[ "$recorders" -gt 0 ] && [ -f -samples/config.asc ] || fail "-samples holds no recordings"
[ "$(wc -l <"$work/list")" -eq "$recorders" ] || fail "the list does not name every recording"

if [ -w /dev/full ]; then
  "$make_samples" full >/dev/full 2>"$work/err"
  rc=$?
  [ $rc -eq 1 ] && grep -q 'No space left on device' "$work/err" ||
    fail "a full standard output: exit $rc, said: $(cat "$work/err")"
fi

[ $failed -eq 0 ] && echo "make_samples: usage, folder and errors as expected"
exit $failed
