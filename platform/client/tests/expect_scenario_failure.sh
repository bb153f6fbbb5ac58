#!/usr/bin/env bash
# Runs a scenario that must fail and checks that it fails with its name and
# the expected line that did not come.
#   expect_scenario_failure.sh <name> <missing line> <zserver> <zserver arguments...>
set -u
name="$1" line="$2"
shift 2
out="$("$@" 2>&1)"
status=$?
if [ "$status" -eq 0 ]; then
  echo "the scenario passed; it should have failed"
  exit 1
fi
want="zserver: scenario $name: FAILED: the line \"$line\" did not come"
if ! grep -qF "$want" <<<"$out"; then
  echo "missing: $want"
  echo "$out" | tail -5
  exit 1
fi
echo "failed as expected: $want"
