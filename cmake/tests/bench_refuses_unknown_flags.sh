#!/usr/bin/env bash
# A benchmark program given a flag or an argument it does not know, or a
# value that Google Benchmark does not take, ends with status 2, says which
# and its usage on standard error, runs no case (prints nothing on standard
# output) and makes nothing in the temporary folder.
#
#   bash cmake/tests/bench_refuses_unknown_flags.sh PROGRAM
set -u
prog=$1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
bad=0
for args in "--once --no-such-flag" "--once stray-argument" "--benchmark_filtr=x --once" \
            "--once --benchmark_format=xml" "--once --benchmark_filter=[" \
            "--once --benchmark_repetitions=-1" "--once --benchmark_repetitions=0"; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  TMPDIR="$work/tmp" timeout 60 "$prog" $args > "$work/out" 2> "$work/err"
  status=$?
  word="${args##* }"
  [ "$word" = --once ] && word="${args%% *}"
  if [ "$status" -ne 2 ] || ! grep -q "usage:" "$work/err" || ! grep -qF -- "$word" "$work/err" \
     || [ -s "$work/out" ] || [ -n "$(ls -A "$work/tmp")" ]; then
    echo "$prog $args: status $status (2 expected), standard error:" >&2
    cat "$work/err" >&2
    echo "standard output: $(head -c 300 "$work/out")" >&2
    bad=1
  fi
done
exit "$bad"
