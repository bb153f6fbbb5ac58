#!/usr/bin/env bash
# qstat reads the server: zserver -net with two zclients ready, a UDP
# listener on 127.0.0.1:27900 as the GameSpy master. The first heartbeat
# names the host port; stock qstat's GameSpy query shows the session, the
# map, 2 of the maximum the server was given (-max-players 3 over the
# settings' 6), the rules, both players with frags and the host port. Runs in a scratch copy of the sample deployment's game folder.
#   net_gamespy.sh <zserver> <zclient> <object.zko> <udp_listener> <port>
set -u
zserver="$1" zclient="$2" module="$3" listener="$4" port="$5"
test_name=net.gamespy logs="server alice bob master qstat"
source "$(dirname "${BASH_SOURCE[0]}")/wait_helpers.sh"
qstat="$(command -v qstat || command -v quakestat)" || fail "qstat is not installed"

scratch_deployment <<'SETTINGS'
[Server]
SessionName = "Loopback Arena"
GameType = 1
DMWorlds = "arena1"
MaxPlayers = 6
StartingHealth = 150
DeckType = "Unlimited"
GameSpyMaster = "127.0.0.1"
TimeoutTime = 15.0f
[DeathMatch]
KillLimit = 5
SETTINGS

"$listener" 127.0.0.1 27900 "$work/master.out" 25 >"$work/listener.out" 2>&1 &
helper_pids=$!
sleep 0.2
"$zserver" -module "$module" -rez . -multiplayer -net -port "$port" -max-players 3 -frames 400 \
  >"$work/server.out" 2>&1 &
server_pid=$!
wait_for "$work/server.out" 10 "zserver: hosting on 127.0.0.1:$port for 3 players" ||
  fail "the server did not host with the maximum it was given"

start_client Alice '0 name Alice\n' 8
alice=$client_pid
start_client Bob '0 name Bob\n' 8
bob=$client_pid
wait_for "$work/server.out" 10 "zserver: client 1 ready" || fail "the first client was not ready"
wait_for "$work/server.out" 10 "zserver: client 2 ready" || fail "the second client was not ready"

wait_for "$work/master.out" 5 "heartbeat" || fail "no heartbeat reached the master"
[ "$(head -1 "$work/master.out")" = "\\heartbeat\\$port\\gamename\\kesmir\\final\\\\queryid\\1.1" ] ||
  fail "the first heartbeat was not the expected text"

"$qstat" -gps "127.0.0.1:$port" -R -P -xml -timeout 3 >"$work/qstat.out" 2>&1 ||
  fail "qstat failed"
expect() { grep -qF -- "$1" "$work/qstat.out" || fail "qstat did not show $1"; }
expect '<name>Loopback Arena</name>'
expect '<map>arena1</map>'
expect '<numplayers>2</numplayers>'
expect '<maxplayers>3</maxplayers>'
# qstat takes the answer's "hostport" as the game port of the address it shows.
expect "<hostname>127.0.0.1:$port</hostname>"
expect '<rule name="StartingHealth">150</rule>'
expect '<rule name="DeckType">Unlimited</rule>'
expect '<rule name="FragLimit">5</rule>'
expect '<name>Alice</name>'
expect '<name>Bob</name>'
[ "$(grep -c '<score>0</score>' "$work/qstat.out")" -eq 2 ] || fail "qstat did not show both frags"

wait "$alice" || fail "Alice's client failed"
wait "$bob" || fail "Bob's client failed"
echo "net.gamespy: qstat read the session, map, players, rules and host port"
