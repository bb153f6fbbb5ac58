#!/usr/bin/env bash
# Runs a fuzzing campaign on one fuzz target:
#
#   bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   bash scripts/fuzz.sh --list
#
# Builds the project with clang (installed when missing) in build-fuzz/ with
# KESMIR_FUZZ on (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# then runs fuzz_TARGET for SECONDS seconds on a working copy of the
# target's corpus (build-fuzz/corpus/TARGET; the repository's corpus is only
# read). An input that fails is written to build-fuzz/findings/TARGET/; add
# it to the target's corpus in the repository once it is fixed, so that the
# test command replays it. Exits non-zero when the campaign found a failure.
# JOBS sets the build's parallel jobs (default: the processor count), as for
# the test command. FUZZ_FAST=1 builds without the sanitizers in
# build-fuzz-fast/ (several times more runs a second, for a target whose
# oracle is its own, such as join_rules).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
sanitize=ON
if [ "${FUZZ_FAST:-0}" = 1 ]; then
  build="$root/build-fuzz-fast"
  sanitize=OFF
fi
JOBS="${JOBS:-$(nproc)}"

bash "$root/scripts/setup-deps.sh" fuzz
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ is not available" >&2
  exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESMIR_FUZZ=ON -DKESMIR_FUZZ_SANITIZE=$sanitize >/dev/null
fi

if [ "${1:-}" = "--list" ]; then
  cut -d' ' -f1 "$build/fuzz_targets.txt"
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  echo "       bash scripts/fuzz.sh --list" >&2
  exit 2
fi
target="$1"
seconds="$2"
shift 2
corpus="$(awk -v t="$target" '$1 == t { print $2 }' "$build/fuzz_targets.txt")"
if [ -z "$corpus" ]; then
  echo "fuzz.sh: no fuzz target '$target' (bash scripts/fuzz.sh --list)" >&2
  exit 2
fi

ninja -C "$build" -j "$JOBS" "fuzz_$target" >/dev/null
program="$(find "$build" -type f -name "fuzz_$target" -perm -u+x | head -n 1)"
work="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"

# Sanitizer findings end the run; a leak is a finding too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$work"
"$program" -max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1 \
  -rss_limit_mb=2048 -timeout=10 "$@" "$work" "$corpus"
