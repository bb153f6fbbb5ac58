#!/usr/bin/env bash
# A save past the file-size limit (`ulimit -f`, as systemd's LimitFSIZE= sets
# it) fails as one on a full disk: zserver is not ended by the limit's signal
# but runs its scenario to the end, says on its console which file and why,
# the client hears world error 5, the old save stays byte for byte, no
# temporary file is left, and the old save loads afterwards.
# The scenario "guard" runs twice: once without a limit (its save is the old
# one) and once under a limit of 4 KiB (a whole save is about 8 KiB).
#   zserver_file_size_limit.sh <zserver> <object.zko> <deployment folder> <guard scenario folder>
set -u
zserver="$1" module="$2" deploy="$3" scenario="$4"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -a "$deploy" "$scratch/deploy"
rm -rf "$scratch/deploy/game/Save"
mkdir -p "$scratch/scen" "$scratch/deploy/game/Save"
cp "$scenario/guard.dat" "$scratch/scen/"
echo "-frames 140" >"$scratch/scen/options"
printf '%s\n' "0 name Player" "0 start guard" "0.5 walk 128 run" "1.4 stop" "2.6 save guard1" \
  "2.9 load guard1" >"$scratch/scen/client.txt"
failed=0

# run <name> <file-size limit in KiB or unlimited> <expected lines...>
run() {
  local name="$1" limit="$2"
  shift 2
  printf '%s\n' "$@" >"$scratch/scen/expected.txt"
  # The console goes through a pipe to its log: the limit is the save's,
  # not the log's (a console past it could not be written, and would fail
  # the run).
  (cd "$scratch/deploy/game" && ulimit -f "$limit" &&
    exec timeout 120 "$zserver" -module "$module" -rez . -scenario "$scratch/scen" -fast) 2>&1 |
    cat >"$scratch/$name.log"
  local status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "$name: FAILED: zserver status $status"
    tail -15 "$scratch/$name.log" | sed 's/^/  /'
    failed=1
  fi
}

run unlimited unlimited "action save guard1: saved" "action load guard1: loaded"
old="$(md5sum <"$scratch/deploy/game/Save/guard1.sav")"
run limited 4 "guard1.sav: File too large; the old file is kept" \
  "SaveGame Error: the file could not be written" "action save guard1: world error 5" \
  "action load guard1: loaded"
[ "$(md5sum <"$scratch/deploy/game/Save/guard1.sav")" = "$old" ] ||
  { echo "limited: FAILED: the old save was changed"; failed=1; }
left="$(ls "$scratch/deploy/game/Save" | grep -v '^guard1\.sav$')"
[ -z "$left" ] || { echo "limited: FAILED: left in Save/: $left"; failed=1; }
[ "$failed" -eq 0 ] && grep -hE "WriteDiskFile|SaveGame Error|action (save|load)" "$scratch/limited.log"
exit "$failed"
