#!/usr/bin/env bash
# bench_unwritten_files.sh takes a run that says "File too large" as failed
# as it should only with status 1: a stand-in program that says so and ends
# with another status (a usage's 2, an abort's 134) or 0 is a failure of
# the test.
#   bash cmake/tests/bench_unwritten_files_statuses.sh
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bad=0
for status in 1 0 2 134; do
  printf '#!/bin/sh\necho "results.bin: File too large" >&2\nexit %s\n' "$status" >"$work/prog"
  chmod +x "$work/prog"
  bash "$here/bench_unwritten_files.sh" "$work/prog" 64 >/dev/null 2>&1
  taken=$?
  if { [ "$status" = 1 ] && [ "$taken" != 0 ]; } || { [ "$status" != 1 ] && [ "$taken" = 0 ]; }; then
    echo "a stand-in ending with status $status: the check ended with $taken" >&2
    bad=1
  fi
done
exit "$bad"
