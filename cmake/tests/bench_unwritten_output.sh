#!/usr/bin/env bash
# A benchmark program whose results cannot be written to standard output (a
# full device, a closed descriptor) fails: a status other than 0 and a line
# on standard error naming standard output and why.
#
#   bash cmake/tests/bench_unwritten_output.sh PROGRAM
set -u
prog=$1
[ -w /dev/full ] || { echo "no /dev/full here: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bad=0
# <how standard output is given> <the reason wanted>
while read -r how why; do
  case $how in
    full) TMPDIR="$work" timeout 60 "$prog" --once > /dev/full 2> "$work/err" ;;
    closed) TMPDIR="$work" timeout 60 "$prog" --once >&- 2> "$work/err" ;;
  esac
  status=$?
  if [ "$status" = 0 ] || [ "$status" -ge 124 ] \
     || ! grep -q "standard output cannot be written: $why" "$work/err"; then
    echo "$prog --once, standard output $how: status $status, standard error:" >&2
    cat "$work/err" >&2
    bad=1
  fi
done <<'CASES'
full No space left on device
closed Bad file descriptor
CASES
exit "$bad"
