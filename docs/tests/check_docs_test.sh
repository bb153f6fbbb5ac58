#!/usr/bin/env bash
# The docs check finds what it is there for: each case is a small README
# with a page beside it, checked by check_docs.sh, which must pass or fail
# as the case says and, when it fails, name the fault.
#
#   bash docs/tests/check_docs_test.sh
set -uo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_docs.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

long="$(printf 'x%.0s' $(seq 1 1001))"
# name | README.md's text | expected: "ok" or a part of the fault's line
cases=(
  "whole|[page](docs/page.md), [section](docs/page.md#a-section-of-it), [top](#top), [web](https://example.org/x)|ok"
  "in code|\`[not a link](nowhere.md)\`|ok"
  "missing file|see [it](docs/gone.md)|the link docs/gone.md names no file"
  "missing section|see [it](docs/page.md#no-such-heading)|the link docs/page.md#no-such-heading names no heading"
  "missing picture|![picture](pictures/gone.png)|the link pictures/gone.png names no file"
  "absolute|see [it](/etc/passwd)|the link /etc/passwd is not relative"
  "long line|$long|README.md:3: a line of more than 1,000 characters"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name text expected <<<"$c"
  dir="$tmp/$name"
  mkdir -p "$dir/docs"
  printf '# Top\n\n%s\n' "$text" >"$dir/README.md"
  printf '# Page\n\n## A section of it\n\n[back](../README.md)\n' >"$dir/docs/page.md"
  out="$(bash "$check" "$dir" 2>&1)"
  status=$?
  if [ "$expected" = ok ]; then
    if [ "$status" -ne 0 ]; then
      echo "FAILED: case '$name': the check failed where all holds:"$'\n'"$out" >&2
      failed=1
    fi
  elif [ "$status" -eq 0 ] || [[ "$out" != *"$expected"* ]]; then
    echo "FAILED: case '$name': expected a failure naming '$expected', got status $status:"$'\n'"$out" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "check_docs_test: OK: ${#cases[@]} cases"
exit "$failed"
