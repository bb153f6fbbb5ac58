#!/usr/bin/env bash
# zserver -net without -frames runs until a signal ends it: past the 100
# frames of a run of its own (its load line after 120 frames comes). It ends
# on SIGTERM, SIGINT, SIGHUP and SIGQUIT with its players told: a
# zclient that is ready hears the server's disconnect within a few seconds
# of the signal (its own time-out would take 6 s or more), the server says
# why it ends and exits 0, and the port is free again at once. The reader
# of its console gone (a pipe's far end closed, as `zserver | head -2`)
# ends it the same way, said on standard error, with status 1.
# Runs in a scratch copy of the sample deployment's game folder.
#   net_signal.sh <zserver> <zclient> <object.zko> <port>
set -u
zserver="$1" zclient="$2" module="$3" port="$4"
test_name=net.signal logs="server alice"
source "$(dirname "${BASH_SOURCE[0]}")/wait_helpers.sh"

scratch_deployment <<SETTINGS
[Server]
GameType = 1
DMWorlds = "arena1"
Port = $port
MaxPlayers = 4
DeckType = "Unlimited"
TimeoutTime = 15.0f
SETTINGS

for signal in TERM INT HUP QUIT reader; do
  reader="" what="SIG$signal"
  if [ "$signal" = reader ]; then
    what="the console's reader gone"
    # The console goes through a pipe whose reader is ended below.
    rm -f "$work/console"; mkfifo "$work/console"
    cat "$work/console" >"$work/server.out" & reader=$!
    "$zserver" -module "$module" -rez . -multiplayer -net -report-load 120 >"$work/console" \
      2>"$work/server.err" &
  else
    "$zserver" -module "$module" -rez . -multiplayer -net -report-load 120 >"$work/server.out" 2>&1 &
  fi
  server_pid=$!
  wait_for "$work/server.out" 10 "zserver: hosting on 127.0.0.1:$port" ||
    fail "the server did not start hosting"
  # The client plays for longer than the test waits: only the server ends it.
  start_client Alice '0 name Alice\n' 60
  alice=$client_pid
  wait_for "$work/server.out" 20 "zserver: client 1 ready" || fail "Alice was not ready"
  wait_for "$work/server.out" 20 "zserver: load round 1:" ||
    fail "the server without -frames did not run 120 frames"
  if [ -n "$reader" ]; then kill "$reader"; wait "$reader"; else kill -"$signal" "$server_pid"; fi
  wait_for "$work/alice.out" 3 "failed: disconnected by the server" ||
    fail "$what: Alice did not hear the server's end within 3 s"
  wait "$server_pid"
  status=$?
  server_pid=""
  if [ -n "$reader" ]; then
    [ "$status" -eq 1 ] || fail "$what: the server exited with $status"
    [ "$(grep -c "zserver: the console's reader is gone" "$work/server.err")" = 1 ] ||
      fail "$what: not said once on standard error: $(cat "$work/server.err")"
  else
    [ "$status" -eq 0 ] || fail "$what: the server exited with $status"
    grep -q "zserver: ending on signal" "$work/server.out" || fail "$what: no ending line"
  fi
  wait "$alice"
  # The port is free: a new server binds it.
  "$zserver" -module "$module" -rez . -multiplayer -net -frames 1 >"$work/again.out" 2>&1 ||
    fail "$what: the port was not free again: $(cat "$work/again.out")"
done
echo "net.signal: the clients heard the server's end on SIGTERM, SIGINT, SIGHUP, SIGQUIT and" \
     "the console's reader gone"
