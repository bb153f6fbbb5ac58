# The set-up of the launcher's network tests; sourced after wait_helpers.sh,
# with zserver, module, launcher, zclient and port set. Starts zserver -net on
# the port (the first world of the sample's multiplayer list) and makes a
# scratch installation: the launcher (as "Kesmir") and the client program (as
# "CLIENT.DLL") in its engine folder $engine, the data folder "kesmir" with
# the multiplayer worlds beside it; the store ($store) counts one launcher run
# and "autoexec.cfg" one engine run. Runs in the sample deployment's game
# folder.

"$zserver" -module "$module" -rez . -multiplayer -net -port "$port" \
  -frames 300 >"$work/server.out" 2>&1 &
server_pid=$!
wait_for "$work/server.out" 10 "zserver: hosting on 127.0.0.1:$port" || fail "the server did not start"

engine="$work/install/game"
store="$work/config/Quarrion Rovuvuruvez/Kesmir/1.0"
mkdir -p "$engine" "$work/install/kesmir/worlds/multi" "$store"
# The game's data folder holds the worlds the client checks against the server's.
cp worlds/multi/*.dat "$work/install/kesmir/worlds/multi/"
cp "$launcher" "$engine/Kesmir"
cp "$zclient" "$engine/CLIENT.DLL"
printf '"NumRuns" "1"\n' >"$engine/autoexec.cfg"
printf 'dword Num Launcher Runs=1\n' >"$store/values"
