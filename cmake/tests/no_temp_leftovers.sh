#!/usr/bin/env bash
# Runs a test program with a temporary folder of its own (TMPDIR) and fails
# when the program fails or leaves anything in that folder.
#
#   bash cmake/tests/no_temp_leftovers.sh PROGRAM [ARGUMENTS...]
set -uo pipefail
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
TMPDIR="$tmp" "$@"
status=$?
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
left="$(ls -A "$tmp")"
if [ -n "$left" ]; then
  echo "left in the temporary folder: $left" >&2
  exit 1
fi
