#!/usr/bin/env bash
# scripts/scratch-game.sh runs its command in the game folder of a scratch
# copy of a deployment: the command sees the deployment's files, what it
# writes (a save, a file beside the game folder's own) stays in the copy,
# its status is the script's, and the copy is gone afterwards, also when a
# signal ends the run (the command is ended too).
#   scratch_game.sh <scratch-game.sh>
set -u
tool="$1"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/deploy/game/Save" "$t/deploy/kesmir" "$t/tmp"
echo keys >"$t/deploy/ServerKeys.txt"
echo old >"$t/deploy/game/Save/old.sav"
echo world >"$t/deploy/game/sample.dat"
shipped() { (cd "$t/deploy" && find . -printf '%p %y %s %T@\n' | LC_ALL=C sort); }
before="$(shipped)"
failed=0
fail() { echo "$1"; failed=1; }

# A command that reads the deployment, writes saves and ends with status 3.
TMPDIR="$t/tmp" bash "$tool" "$t/deploy" bash -c '
  [ "$(basename "$PWD")" = game ] && grep -q keys ../ServerKeys.txt && grep -q world sample.dat &&
    grep -q old Save/old.sav || exit 9
  echo new >Save/new.sav; echo changed >Save/old.sav; echo p >playerinit.sav; exit 3'
status=$?
[ "$status" = 3 ] || fail "a command's status: $status, not 3"
[ "$(shipped)" = "$before" ] || fail "the command's writes reached the deployment"
[ -z "$(ls -A "$t/tmp")" ] || fail "the copy is left after the command: $(ls -A "$t/tmp")"

# SIGTERM while the command runs ends both; the copy goes.
TMPDIR="$t/tmp" bash "$tool" "$t/deploy" bash -c 'echo $$ >"$0"; exec sleep 300' "$t/pid" &
p=$!
for _ in $(seq 600); do [ -s "$t/pid" ] && break; sleep 0.1; done
kill -TERM "$p"
for _ in $(seq 300); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$p" 2>/dev/null; then fail "still running 30 s after SIGTERM"; kill -KILL "$p"; fi
wait "$p"; status=$?
[ "$status" = 143 ] || fail "at SIGTERM: status $status, not 143"
if kill -0 "$(cat "$t/pid")" 2>/dev/null; then fail "the command outlives SIGTERM"; kill "$(cat "$t/pid")"; fi
[ -z "$(ls -A "$t/tmp")" ] || fail "the copy is left after SIGTERM: $(ls -A "$t/tmp")"
[ "$(shipped)" = "$before" ] || fail "the deployment changed"
[ "$failed" = 0 ] && echo "scratch-game: the deployment as shipped, the copy removed, the status kept"
exit "$failed"
