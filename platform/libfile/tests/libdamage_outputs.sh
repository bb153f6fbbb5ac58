#!/usr/bin/env bash
# What libdamage cannot write fails its run with why on standard error and
# status 1, never status 0 or a signal:
#  - its counts on standard output that cannot be written (a full device);
#  - the damaged copies "make" writes, and the one "run" writes for each
#    program it runs, past the file-size limit (as on a full disk): said with
#    the file, and "run" leaves no scratch folder in the temporary folder.
#
#   bash libdamage_outputs.sh LIBDAMAGE LIBRARY
set -u
ld=$1 lib=$2
w="$(mktemp -d)"
trap 'rm -rf "$w"' EXIT
bad=0
fail() { echo "FAIL: $*" >&2; bad=1; }

if [ -w /dev/full ]; then
  timeout 60 "$ld" check "$lib" > /dev/full 2> "$w/err"; rc=$?
  [ "$rc" = 1 ] && grep -q "libdamage: standard output cannot be written: No space left on device" \
    "$w/err" || fail "check with standard output a full device: status $rc: $(cat "$w/err")"
fi

# Standard error through a pipe, which the limit spares.
mkdir "$w/tmp"
for mode in make run; do
  args=(make -entries 1 "$lib" "$w/made"); [ "$mode" = run ] && args=(run -entries 1 "$lib" 10 true)
  err=$( (ulimit -f 0; TMPDIR="$w/tmp" exec timeout 60 "$ld" "${args[@]}" 2>&1 >/dev/null) ); rc=$?
  [ "$rc" = 1 ] && grep -q "libdamage: cannot write .*: File too large" <<<"$err" ||
    fail "$mode under a file-size limit of 0: status $rc: $err"
  [ -z "$(ls -A "$w/tmp")" ] || fail "$mode left $(ls -A "$w/tmp") in the temporary folder"
done
exit "$bad"
