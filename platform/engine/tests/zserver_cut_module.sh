#!/usr/bin/env bash
# zserver with "object.zko" cut short as an interrupted copy leaves it (at
# 20 KB and at 1 MB): it ends with status 1 and the file's name and reason
# on standard error, not by a signal.
#   zserver_cut_module.sh <zserver> <object.zko>   (in the game folder)
set -u
zserver="$1" module="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
for size in 20480 1048576; do
  cut="$tmp/object.zko"
  head -c "$size" "$module" >"$cut"
  timeout 60 "$zserver" -module "$cut" -rez . -frames 5 -fast >"$tmp/out" 2>"$tmp/err"
  status=$?
  want="zserver: cannot load $cut: cut short: "
  if [ "$status" -ne 1 ]; then
    echo "cut at $size bytes: status $status (a signal is 128 + its number), expected 1"
    failed=1
  fi
  if ! grep -qF "$want" "$tmp/err"; then
    echo "cut at $size bytes: standard error lacks \"$want\":"
    cat "$tmp/err"
    failed=1
  else
    echo "cut at $size bytes: $(cat "$tmp/err")"
  fi
done
exit "$failed"
