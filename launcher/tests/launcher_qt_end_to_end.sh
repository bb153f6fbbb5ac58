#!/usr/bin/env bash
# The launcher's Qt dialogs, played offscreen, start the game's client, which
# joins a server over loopback: zserver -net hosts the first world of the
# sample's multiplayer list; a scratch installation holds the launcher played
# by a script (as "Kesmir") and the client program (as "CLIENT.DLL") in its
# engine folder and the data folder "kesmir" beside it. The script presses
# "&Multiplayer" in the main dialog, "&Join Specific TCP/IP Address" in
# MULTI, types the server's address into TCPIP and presses OK; the launcher
# must end with status 0, the client must take the address, join and be
# ready, and the server must see it join. Runs in the sample deployment's game
# folder.
#   launcher_qt_end_to_end.sh <zserver> <object.zko> <player> <zclient> <port>
set -u
zserver="$1" module="$2" launcher="$3" zclient="$4" port="$5"
test_name=launcher.qt_end_to_end logs="server client"
source "$(dirname "${BASH_SOURCE[0]}")/../../platform/client/tests/wait_helpers.sh"
source "$(dirname "${BASH_SOURCE[0]}")/launcher_install.sh"
printf '%s\n' 'click &Multiplayer' 'click &Join Specific TCP/IP Address' \
  "type 1081 127.0.0.1:$port" 'click OK' >"$work/script.txt"

(cd / && XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  KESMIR_PLAYER_SCRIPT="$work/script.txt" timeout 30 "$engine/Kesmir" -NOPROCESSCHECK \
  -seconds 3 >"$work/client.out" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the launcher ended with status $status"
for line in 'player: click &Multiplayer in GAME' 'player: click &Join Specific TCP/IP Address in MULTI' \
  'player: click OK in TCPIP'; do
  grep -qF -- "$line" "$work/client.out" || fail "the player did not print '$line'"
done

wait_for "$work/client.out" 15 "zclient: steps" || fail "the client did not end"
for line in "client: connect 127.0.0.1:$port" 'client: var UpdateRate = 10' 'client: rez ..\kesmir'; do
  grep -qF -- "$line" "$work/client.out" || fail "the client did not print '$line'"
done
grep -q "zclient: steps .*READY.*: ready" "$work/client.out" || fail "the client was not ready"
wait_for "$work/server.out" 5 "net: client 1 joined from 127.0.0.1" || fail "the server did not see the client join"
echo "launcher.qt_end_to_end: the played dialogs started the client, which joined and was ready"
