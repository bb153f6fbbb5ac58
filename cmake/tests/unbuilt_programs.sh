#!/usr/bin/env bash
# A test added with the project's add_test whose program is not built (a
# target named as its command, or one handed to its command as
# $<TARGET_FILE:...>) is not run: ctest names the missing file and counts the
# test as failed. Once the program is there, the test runs and passes.
#   unbuilt_programs.sh <TestSuites.cmake>
set -u
suites="$1"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/src"
# Two programs as imported targets (no compiler needed): "tool" is a test's
# command, "helper" is handed to another test's command.
cat >"$t/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(unbuilt NONE)
enable_testing()
include([==[$suites]==])
foreach(name tool helper)
  add_executable(\${name} IMPORTED)
  set_target_properties(\${name} PROPERTIES IMPORTED_LOCATION \${CMAKE_BINARY_DIR}/\${name})
endforeach()
add_test(NAME runs_tool COMMAND tool)
add_test(NAME hands_helper COMMAND bash -c "test -x \\\$0; echo 'a;b'" \$<TARGET_FILE:helper>)
add_test(NAME needs_nothing COMMAND bash -c "exit 0")
EOF
failed=0
fail() { echo "$1"; failed=1; }
cmake -S "$t/src" -B "$t/b" >"$t/configure" 2>&1 || { cat "$t/configure"; exit 1; }
(cd "$t/b" && ctest --output-on-failure >"$t/out" 2>&1)
status=$?
[ "$status" != 0 ] || fail "ctest passed with its programs missing"
for test in runs_tool hands_helper; do
  grep -qE "$test \.+\*+Not Run" "$t/out" || fail "$test: not reported as Not Run"
done
for file in tool helper; do
  grep -qE "Unable to find (required file|executable): $t/b/$file\$" "$t/out" ||
    fail "the missing $file is not named"
done
grep -qE "needs_nothing \.+ +Passed" "$t/out" || fail "a test without programs did not run"
printf '#!/bin/sh\nexit 0\n' >"$t/b/tool"
cp "$t/b/tool" "$t/b/helper"
chmod +x "$t/b/tool" "$t/b/helper"
(cd "$t/b" && ctest --output-on-failure >"$t/out2" 2>&1) ||
  fail "with the programs there the tests failed: $(cat "$t/out2")"
if [ "$failed" != 0 ]; then
  sed 's/^/    /' "$t/out"
else
  echo "unbuilt programs: their tests not run, the files named; run once built"
fi
exit "$failed"
