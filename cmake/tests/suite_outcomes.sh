#!/usr/bin/env bash
# ctest reports each GoogleTest suite written by kesmir_add_test_suites() as
# it ended: a suite whose tests were all skipped as skipped, not as passed; a
# suite with a skipped test beside one that passed as passed, beside one that
# failed as failed.
#   suite_outcomes.sh <TestSuites.cmake> <suite_outcomes program>
set -u
suites="$1" program="$2"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
cmake "-DTEST_EXECUTABLE=$program" "-DTEST_WORKING_DIR=$t" "-DCTEST_FILE=$t/CTestTestfile.cmake" \
  -DTEST_TIMEOUT=60 -P "$suites" >"$t/listing" 2>&1 || { cat "$t/listing"; exit 1; }
(cd "$t" && ctest >"$t/out" 2>&1)
failed=0
# suite | what ctest says of it
for c in AllSkipped:Skipped SkippedBesideDisabled:Skipped SkippedBesidePassed:Passed \
  SkippedBesideFailed:Failed FailedBeforeItsSkip:Failed Passed:Passed; do
  suite="${c%%:*}" said="${c#*:}"
  grep -qE "Test +#[0-9]+: $suite \.+( +|\*\*\*)$said " "$t/out" ||
    { echo "$suite: not reported as $said"; failed=1; }
done
if [ "$failed" != 0 ]; then
  sed 's/^/    /' "$t/out"
else
  echo "suite outcomes: all skipped shows as skipped; a skip beside a pass passes, beside a failure fails"
fi
exit "$failed"
