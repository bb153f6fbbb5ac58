#!/usr/bin/env bash
# The locale check (locale_calls.sh) finds a locale-bound call in the module
# or a program, names its source and what to call instead, and lets pass the
# same calls in runtime/PlainText.cpp and in test code. Runs on a build
# folder of a few small objects compiled here.
#   locale_calls_test.sh <C++ compiler> [nm]
set -u
cxx="$1" nm="${2:-nm}"
check="$(dirname "${BASH_SOURCE[0]}")/locale_calls.sh"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
failed=0
fail() { echo "$1"; failed=1; }

# object (under the build folder) | its code | whether the check names it
cases=(
  "Object/CMakeFiles/object_code.dir/World/Door.cpp.o|#include <strings.h>
int Is(const char* s) { return strcasecmp(s, \"TRIGGER\") == 0; }|strcasecmp"
  "launcher/CMakeFiles/launcher_core.dir/Paths.cpp.o|#include <cctype>
char Up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }|toupper"
  "platform/engine/CMakeFiles/platform_engine.dir/src/Console.cpp.o|#include <string>
double Read(const std::string& s) { return std::stod(s); }|strtod"
  "platform/engine/CMakeFiles/netload.dir/bench/NetLoad.cpp.o|#include <cstdio>
int Scan(const char* s, int* n) { return std::sscanf(s, \"n:%d\", n); }|scanf"
  "Object/CMakeFiles/object_code.dir/World/Switch.cpp.o|#include <cstdlib>
long Read(const char* s) { return std::strtol(s, nullptr, 10); }|"
  "platform/runtime/CMakeFiles/platform_runtime.dir/PlainText.cpp.o|#include <cstdlib>
#include <strings.h>
double Read(const char* s) { return std::strtod(s, nullptr) + strcasecmp(s, \"x\"); }|"
  "Object/CMakeFiles/object_tests.dir/World/tests/DoorTest.cpp.o|#include <cctype>
int Low(int c) { return std::tolower(c); }|"
  "Object/CMakeFiles/fuzz_replay_world_file.dir/__/cmake/FuzzReplayMain.cpp.o|#include <cstdlib>
double Read(const char* s) { return std::atof(s); }|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r -d '' object code named <<<"$c"
  named="${named%$'\n'}"
  mkdir -p "$(dirname "$t/build/$object")"
  printf '%s\n' "$code" >"$t/source.cpp"
  "$cxx" -std=c++20 -O2 -c "$t/source.cpp" -o "$t/build/$object" || exit 1
done

bash "$check" "$t/build" "$nm" >"$t/out" 2>&1
status=$?
[ "$status" = 1 ] || fail "the check ended with status $status, not 1"
for c in "${cases[@]}"; do
  IFS='|' read -r -d '' object code named <<<"$c"
  named="${named%$'\n'}"
  # The source as the check names it: the folder before CMakeFiles and the path after the target.
  source="${object%%/CMakeFiles/*}/${object#*.dir/}"
  source="${source%.o}"
  if [ -n "$named" ]; then
    grep -qE "^$source \([a-z_]+\) calls [_a-z0-9]*$named[_a-z0-9]*, .* \(runtime/PlainText.h\)$" "$t/out" ||
      fail "$source: its $named was not named"
  elif grep -qF "$source " "$t/out"; then
    fail "$source was named, but may call what it calls"
  fi
done

# Without the calls that may not be there, it passes; with no objects it fails.
for c in "${cases[@]}"; do
  IFS='|' read -r -d '' object code named <<<"$c"
  named="${named%$'\n'}"
  [ -z "$named" ] || rm "$t/build/$object"
done
bash "$check" "$t/build" "$nm" >"$t/clean" 2>&1 || fail "the check failed without a call: $(cat "$t/clean")"
mkdir "$t/empty"
bash "$check" "$t/empty" "$nm" >"$t/none" 2>&1 && fail "the check passed a folder without objects"
grep -qF "build first" "$t/none" || fail "an empty build folder was not named: $(cat "$t/none")"

if [ "$failed" != 0 ]; then
  sed 's/^/    /' "$t/out"
else
  echo "locale check: finds strcasecmp, toupper, std::stod and sscanf; passes PlainText, tests and integers"
fi
exit "$failed"
