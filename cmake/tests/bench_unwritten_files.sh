#!/usr/bin/env bash
# A benchmark program whose files cannot be written (a full temporary
# folder; here the file-size limit, which fails a write as a full disk
# does) fails: status 1 (not a signal's, a time-out's or a usage's), a line on
# standard error naming what could not be written and why, and nothing left
# in its temporary folder. Each limit, in KiB, lets a different file go first.
#
#   bash cmake/tests/bench_unwritten_files.sh PROGRAM LIMIT...
set -u
prog=$1; shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bad=0
for limit in "$@"; do
  # Standard error through a pipe, which the limit spares.
  err=$( (ulimit -f "$limit"; TMPDIR="$work" exec timeout 120 "$prog" --once 2>&1 >/dev/null) )
  status=$?
  left=$(ls -A "$work")
  if [ "$status" != 1 ] || [ -n "$left" ] ||
     ! grep -q "File too large" <<<"$err"; then
    echo "$prog --once under a file-size limit of $limit KiB: status $status (expected 1)," \
         "left in the temporary folder: '$left', standard error:" >&2
    sed 's/^/    /' <<<"$err" | tail -20 >&2
    bad=1
  else
    echo "limit $limit KiB: status $status; $(grep -m1 "File too large" <<<"$err")"
  fi
  rm -rf "${work:?}"/*
done
exit "$bad"
