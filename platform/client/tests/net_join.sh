#!/usr/bin/env bash
# Two zclients and a zserver -net on loopback: both join the multiplayer
# game, chat to each other and leave; the server sees them join and leave.
# Then two that join with an output that cannot be written (a pipe whose
# reader is gone, a full device): each ends with status 1, saying so on
# standard error.
# Runs in a scratch copy of the sample deployment's game folder.
#   net_join.sh <zserver> <zclient> <object.zko> <port>
set -u
zserver="$1" zclient="$2" module="$3" port="$4"
test_name=net.join logs="server alice bob"
source "$(dirname "${BASH_SOURCE[0]}")/wait_helpers.sh"

# -fast makes no sense for a server people connect to.
"$zserver" -module "$module" -net -fast -port "$port" >"$work/fast.out" 2>&1
[ $? -eq 2 ] || fail "zserver -net -fast was not refused"

# The server hosts on the port and for the players of its settings.
scratch_deployment <<SETTINGS
[Server]
GameType = 1
DMWorlds = "arena1;arena2"
Port = $port
MaxPlayers = 4
DeckType = "Unlimited"
TimeoutTime = 15.0f
[DeathMatch]
KillLimit = 1
SETTINGS
"$zserver" -module "$module" -rez . -multiplayer -net -frames 600 >"$work/server.out" 2>&1 &
server_pid=$!
wait_for "$work/server.out" 10 "zserver: hosting on 127.0.0.1:$port for 4 players" ||
  fail "the server did not start on the port and maximum of its settings"

start_client Alice '0 name Alice\n1.5 chat hello from Alice\n' 4
alice=$client_pid
start_client Bob '0 name Bob\n2 chat hello from Bob\n' 4
bob=$client_pid
wait "$alice" || fail "Alice's client failed"
wait "$bob" || fail "Bob's client failed"

for who in alice bob; do
  grep -q "zclient: steps .*READY.*: ready" "$work/$who.out" || fail "$who was not ready"
  grep -q "world worlds.multi.arena1" "$work/$who.out" || fail "$who was not told the world"
done
grep -qF "chat 'hello from Bob'" "$work/alice.out" || fail "Alice did not hear Bob"
grep -qF "chat 'hello from Alice'" "$work/bob.out" || fail "Bob did not hear Alice"
wait_for "$work/server.out" 5 "net: client 2 (" || fail "the server did not see two clients"
for n in 1 2; do
  grep -q "net: client $n joined from 127.0.0.1" "$work/server.out" || fail "client $n did not join"
  wait_for "$work/server.out" 5 "net: client $n (127.0.0.1:" || fail "client $n did not leave"
done
[ "$(grep -c "net: client [12] (127.0.0.1:[0-9]*) left" "$work/server.out")" -eq 2 ] ||
  fail "the server did not see both clients leave"

# Its standard output a pipe whose reader ends after the first line (`| head
# -1`; the join's lines come later), and a full device.
printf '0 name Carol\n' >"$work/late.txt"
late_client() {
  "$zclient" +connect "127.0.0.1:$port" -rez . -name Carol -script "$work/late.txt" -seconds 3 \
    </dev/null 2>"$work/$how.err"
}
while read -r how why; do
  case $how in
    pipe) late_client | head -1 >/dev/null; status=${PIPESTATUS[0]} ;;
    full) late_client >/dev/full; status=$? ;;
  esac
  grep -qF "zclient: standard output cannot be written: $why" "$work/$how.err" &&
    [ "$status" = 1 ] ||
    fail "zclient with its output $how: status $status (expected 1), said: $(cat "$work/$how.err")"
done <<'OUTPUTS'
pipe Broken pipe
full No space left on device
OUTPUTS
echo "net.join: two clients joined, chatted and left; an output that cannot be written fails"
