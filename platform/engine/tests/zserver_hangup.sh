#!/usr/bin/env bash
# zserver in the foreground of a terminal (a pseudo-terminal of `script`),
# its console there, whose terminal hangs up (the terminal closed: `script`
# killed, its side of the terminal gone). The run ends as on SIGHUP:
# "zserver: ending on signal 1" (on standard error too, as the console's
# terminal is gone) and status 0, whether the shell that leads the
# terminal's session sends SIGHUP on to it (an interactive shell does) or
# not; not as a console whose reader is gone (status 1). Started with SIGHUP
# ignored (nohup's way) it goes on hosting, and the console it lost fails
# the run (status 1 at its end).
#   zserver_hangup.sh <zserver> <object.zko> <deployment folder>
set -u
zserver="$1" module="$2" deploy="$3"
command -v script >/dev/null || { echo "needs script (util-linux) for a terminal of its own"; exit 77; }
scratch="$(mktemp -d)"
script_pid=""
trap '[ -n "$script_pid" ] && kill -KILL "$script_pid" 2>/dev/null;
      [ -f "$scratch/pid" ] && kill -KILL "$(cat "$scratch/pid")" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir "$scratch/game"
for f in ServerButes.enc AIButes.enc ServerKeys.txt clientfx.fxf kesmir; do
  ln -s "$deploy/$f" "$scratch/$f"
done
printf '[Server]\nGameType = 1\nDMWorlds = "arena1"\n' >"$scratch/MultiPlaySettings.txt"
bad=0
# Waits up to 30 s for the shell to write the server's status.
waitstatus() {
  local i
  for ((i = 0; i < 300; ++i)); do
    [ -s "$scratch/status" ] && return
    sleep 0.1
  done
}
fail() {
  echo "$1: $2"
  echo "  standard error:"; sed 's/^/    /' "$scratch/err" 2>/dev/null
  echo "  terminal (end):"; tail -5 "$scratch/term" 2>/dev/null | sed 's/^/    /'
  bad=1
}
for case in "hang-up alone" "hang-up and SIGHUP" "SIGHUP ignored"; do
  rm -f "$scratch/pid" "$scratch/status" "$scratch/err" "$scratch/term"
  ignore=""
  [ "$case" = "SIGHUP ignored" ] && ignore="trap '' HUP;"
  # The session's leader, a shell that outlives the hang-up, waits for the
  # server in the terminal's foreground process group.
  # The server is the background job itself (exec), so that its process
  # id is the server's, not a subshell's that a SIGHUP would end.
  run="cd '$scratch/game' || exit 1; ($ignore exec '$zserver' -module '$module' -rez ../kesmir \
-multiplayer -net -port 0 2>'$scratch/err') & z=\$!; echo \$z >'$scratch/pid'; trap '' HUP; \
wait \$z; echo \$? >'$scratch/status'"
  script -qfec "$run" /dev/null </dev/null >"$scratch/term" 2>&1 &
  script_pid=$!
  for ((i = 0; i < 600; ++i)); do
    grep -q "zserver: hosting on" "$scratch/term" 2>/dev/null && break
    sleep 0.1
  done
  kill -KILL "$script_pid" 2>/dev/null
  wait "$script_pid" 2>/dev/null
  script_pid=""
  server=$(cat "$scratch/pid" 2>/dev/null)
  [ "$case" = "hang-up and SIGHUP" ] && kill -HUP "$server" 2>/dev/null
  if [ "$case" = "SIGHUP ignored" ]; then
    sleep 3
    status=$(cat "$scratch/status" 2>/dev/null)
    [ -z "$status" ] || fail "$case" "ended with status $status 3 s after the hang-up"
    kill -TERM "$server" 2>/dev/null
    waitstatus
    # The console it lost fails the run, said once.
    status=$(cat "$scratch/status" 2>/dev/null)
    [ "$status" = 1 ] || fail "$case" "status '$status' after SIGTERM, not 1"
    [ "$(grep -c "zserver: the console cannot be written to standard output: Input/output error" \
        "$scratch/err")" = 1 ] || fail "$case" "the lost console not said once"
    continue
  fi
  waitstatus
  status=$(cat "$scratch/status" 2>/dev/null)
  if [ "$status" != 0 ]; then
    fail "$case" "status '$status' after the hang-up (none within 30 s: ''), not 0"
  elif ! grep -q "^zserver: ending on signal 1$" "$scratch/err"; then
    fail "$case" "no \"zserver: ending on signal 1\" on standard error"
  elif grep -q "reader is gone\|cannot be written" "$scratch/err"; then
    fail "$case" "the hang-up was taken as a failure"
  fi
done
[ "$bad" = 0 ] && echo "a terminal's hang-up ends zserver as SIGHUP does; SIGHUP ignored, it goes on"
exit "$bad"
