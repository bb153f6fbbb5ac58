#!/usr/bin/env bash
# zclient's command line as a user types it: a word it does not know, or one
# without its value, ends it at once with status 2, the word named on
# standard error before the usage; the launcher's switches are taken. None
# of these runs reaches the network.
#   zclient_command_line.sh <zclient>
set -u
zclient="$1"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
failed=0
# words | status | on standard error
cases=(
  "-nosuch|2|zclient: unknown word '-nosuch'"
  "+connect 127.0.0.1:9 -second 30|2|zclient: unknown word '-second'"
  "+connect 127.0.0.1:9 -rez|2|zclient: -rez needs a value"
  "-seconds 0 +connect 127.0.0.1:9|2|zclient: -seconds takes a number of seconds above 0"
  "-NOPROCESSCHECK -gomulti|2|zclient: no server to join"
)
for c in "${cases[@]}"; do
  IFS='|' read -r words want said <<<"$c"
  # shellcheck disable=SC2086  # the words are split as a shell splits them
  timeout 20 "$zclient" $words >"$t/out" 2>"$t/err"
  status=$?
  if [ "$status" != "$want" ] || ! grep -qF -- "$said" "$t/err"; then
    echo "zclient $words: status $status, where $want and \"$said\" were due; standard error:"
    sed 's/^/    /' "$t/err"
    failed=1
  elif [ "$want" = 2 ] && [[ "$said" == *"unknown word"* ]] && ! grep -q '^usage: zclient' "$t/err"; then
    echo "zclient $words: no usage after the word"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "zclient: unknown words and missing values end it with status 2, named"
exit "$failed"
