#!/usr/bin/env bash
# A multiplayer game whose world list names no world that exists: zserver
# ends at once with status 1 and says why on standard error, rather than
# running its frames with no world.
#   zserver_no_world.sh <zserver> <object.zko> <deployment folder>
set -u
zserver="$1" module="$2" deploy="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/game"
for f in ServerButes.enc AIButes.enc ServerKeys.txt clientfx.fxf kesmir; do
  ln -s "$deploy/$f" "$scratch/$f"
done
printf '[Server]\nDMWorlds = "nothere;gone"\n' >"$scratch/MultiPlaySettings.txt"
cd "$scratch/game" || exit 1
# Far more frames than a refusal takes: a run that does not end early ends
# at its limit with the wrong status.
timeout 120 "$zserver" -module "$module" -rez ../kesmir -multiplayer -frames 100000 -fast \
  >"$scratch/out" 2>"$scratch/err"
status=$?
fail() {
  echo "$1"
  echo "standard error:"; cat "$scratch/err"
  echo "console (end):"; tail -5 "$scratch/out"
  exit 1
}
[ "$status" -eq 1 ] || fail "zserver ended with status $status, not 1"
want='zserver: no world of the list "DMWorlds" in ..\MultiPlaySettings.txt could be started'
grep -qF "$want" "$scratch/err" || fail "missing on standard error: $want"
grep -qF "Start World Error: Couldn't Load world 'worlds\\multi\\gone'" "$scratch/out" ||
  fail "the console does not name the world that did not load"
echo "refused as expected: $want"
