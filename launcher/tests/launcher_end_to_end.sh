#!/usr/bin/env bash
# The launcher starts the game's client, which joins a server over loopback:
# zserver -net hosts the first world of the sample's multiplayer list; a scratch installation holds copies of
# the launcher and the client program (as "CLIENT.DLL") in its engine folder
# and the data folder "kesmir" (with the multiplayer worlds) beside it; the store counts one launcher run
# and "autoexec.cfg" one engine run. The launcher is started from another
# folder with "-NOPROCESSCHECK +connect 127.0.0.1:<port> -seconds 3": it must
# end with status 0, and the client must take the launcher's arguments, join
# and be ready. Runs in the sample deployment's game folder.
#   launcher_end_to_end.sh <zserver> <object.zko> <Kesmir> <zclient> <port>
set -u
zserver="$1" module="$2" launcher="$3" zclient="$4" port="$5"
test_name=launcher.end_to_end logs="server client"
source "$(dirname "${BASH_SOURCE[0]}")/../../platform/client/tests/wait_helpers.sh"
source "$(dirname "${BASH_SOURCE[0]}")/launcher_install.sh"

# The client inherits the launcher's output and runs on after it ended.
(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" "$engine/Kesmir" -NOPROCESSCHECK \
  +connect "127.0.0.1:$port" -seconds 3 >"$work/client.out" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the launcher ended with status $status"
grep -q "^dword Num Launcher Runs=2$" "$store/values" || fail "the launcher run was not counted"

wait_for "$work/client.out" 15 "zclient: steps" || fail "the client did not end"
for line in 'client: rez ..\kesmir' 'client: rez ..\kesmirl.rez' 'client: window title Kesmir' \
  'client: var UpdateRate = 10' "client: connect 127.0.0.1:$port" 'client: ignored -NOPROCESSCHECK'; do
  grep -qF -- "$line" "$work/client.out" || fail "the client did not print '$line'"
done
grep -q "zclient: steps .*READY.*: ready" "$work/client.out" || fail "the client was not ready"
wait_for "$work/server.out" 5 "net: client 1 joined from 127.0.0.1" || fail "the server did not see the client join"

# Its output a pipe whose reader is gone (`Kesmir -GOMULTI | true`): the launcher ends with its own
# status (1: the multiplayer dialog needs a window), not by SIGPIPE (141) as it says why.
exec {gone}> >(true); wait $!
(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" \
  "$engine/Kesmir" -NOPROCESSCHECK -GOMULTI >&$gone 2>&$gone)
status=$?; exec {gone}>&-
[ "$status" -eq 1 ] || fail "the launcher with its output closed ended with status $status, not 1"
echo "launcher.end_to_end: the launcher started the client, which joined and was ready"
