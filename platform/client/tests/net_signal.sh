#!/usr/bin/env bash
# zserver -net without -frames runs until a signal ends it: past the 100
# frames of a run of its own (its load line after 120 frames comes). It ends
# on SIGTERM and on SIGINT with its players told: a
# zclient that is ready hears the server's disconnect within a few seconds
# of the signal (its own time-out would take 6 s or more), the server says
# why it ends and exits 0, and the port is free again at once.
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

for signal in TERM INT; do
  "$zserver" -module "$module" -rez . -multiplayer -net -report-load 120 >"$work/server.out" 2>&1 &
  server_pid=$!
  wait_for "$work/server.out" 10 "zserver: hosting on 127.0.0.1:$port" ||
    fail "the server did not start hosting"
  # The client plays for longer than the test waits: only the server ends it.
  start_client Alice '0 name Alice\n' 60
  alice=$client_pid
  wait_for "$work/server.out" 20 "zserver: client 1 ready" || fail "Alice was not ready"
  wait_for "$work/server.out" 20 "zserver: load round 1:" ||
    fail "the server without -frames did not run 120 frames"
  kill -"$signal" "$server_pid"
  wait_for "$work/alice.out" 3 "failed: disconnected by the server" ||
    fail "SIG$signal: Alice did not hear the server's end within 3 s"
  wait "$server_pid"
  status=$?
  server_pid=""
  [ "$status" -eq 0 ] || fail "SIG$signal: the server exited with $status"
  grep -q "zserver: ending on signal" "$work/server.out" || fail "SIG$signal: no ending line"
  wait "$alice"
  # The port is free: a new server binds it.
  "$zserver" -module "$module" -rez . -multiplayer -net -frames 1 >"$work/again.out" 2>&1 ||
    fail "SIG$signal: the port was not free again: $(cat "$work/again.out")"
done
echo "net.signal: the clients heard the server's end on SIGTERM and SIGINT"
