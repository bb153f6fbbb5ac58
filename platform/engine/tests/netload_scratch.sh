#!/usr/bin/env bash
# netload removes its scratch copy of the deployment ("netload_<pid>" in the
# temporary folder) however it ends: a copy that fails part way, a server
# that never starts hosting, SIGINT, SIGTERM, SIGHUP or SIGQUIT while its
# server runs, or the reader of its output gone (the server is ended too,
# and netload ends by the signal, SIGPIPE for the reader), its output that
# cannot be written (a full device: status 1, said on standard error, the
# server ended too), its standard input and output closed (its output is
# still the failure it is: no pipe of its own takes their numbers), a
# server that cannot be run (said with the system's reason), its settings
# file that cannot be written (said, and no server started on it). A folder
# that is no deployment's game folder, and a temporary folder inside the
# deployment (the copy would copy itself), are refused with their names
# before anything is copied or started.
#   netload_scratch.sh <netload>
set -u
netload="$1"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
# A deployment's layout: its files beside the game folder and in it.
mkdir -p "$t/deploy/game/Talents" "$t/deploy/game/worlds/multi" "$t/deploy/kesmir"
for f in ServerKeys.txt ServerButes.enc AIButes.enc kesmir/file game/Talents/TALENTDEFS.ENC \
         game/worlds/multi/arena1.dat; do
  echo x >"$t/deploy/$f"
done
# A folder that is none: files above it, but not a deployment's.
mkdir -p "$t/plain/inner"
echo x >"$t/plain/file.txt"
# A stand-in server: notes its process id, then waits as a server would
# (or ends at once when told to).
cat >"$t/server" <<'SERVER'
#!/usr/bin/env bash
echo $$ >"$SERVER_PID_FILE"
[ -n "${SERVER_ENDS:-}" ] && exit 1
exec sleep 300
SERVER
chmod +x "$t/server"
failed=0
# run <name> <want status> <signal, "reader" or ""> <deployment's game folder> [text wanted]
# (the server $ZSERVER when set, else the stand-in)
# "reader": its standard output is a pipe whose reader ends once the server runs.
# "full": its standard output is a full device (/dev/full).
# "closed": its standard input and output are closed.
run() {
  local name="$1" want="$2" sig="$3" game="$4" text="${5:-}"
  rm -rf "$t/tmp" "$t/pid" "$t/fifo"; mkdir "$t/tmp"; : >"$t/out"
  local out="$t/out"
  [ "$sig" = full ] && out=/dev/full
  local reader=""
  if [ "$sig" = reader ]; then
    mkfifo "$t/fifo"
    cat "$t/fifo" >"$t/out" & reader=$!
    TMPDIR="$t/tmp" SERVER_PID_FILE="$t/pid" "$netload" --once --port 28759 \
      --zserver "${ZSERVER:-$t/server}" --module "$t/none.zko" --game "$game" >"$t/fifo" 2>"$t/err" &
  elif [ "$sig" = closed ]; then
    TMPDIR="$t/tmp" SERVER_PID_FILE="$t/pid" "$netload" --once --port 28759 \
      --zserver "${ZSERVER:-$t/server}" --module "$t/none.zko" --game "$game" <&- >&- 2>"$t/err" &
  else
    TMPDIR="$t/tmp" SERVER_PID_FILE="$t/pid" "$netload" --once --port 28759 \
      --zserver "${ZSERVER:-$t/server}" --module "$t/none.zko" --game "$game" >"$out" 2>"$t/err" &
  fi
  local p=$!
  if [ -n "$sig" ] && [ "$sig" != full ] && [ "$sig" != closed ]; then
    for _ in $(seq 600); do [ -s "$t/pid" ] && break; sleep 0.1; done
    if [ "$sig" = reader ]; then kill "$reader"; wait "$reader"; else kill -"$sig" "$p"; fi
  fi
  # Generous: netload gives up on a server that does not host after 10 s.
  for _ in $(seq 1200); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$p" 2>/dev/null && { echo "$name: still running after 120 s"; kill -9 "$p"; }
  wait "$p"; local status=$?
  local left; left=$(ls -A "$t/tmp")
  local server_left=""
  [ -s "$t/pid" ] && kill -0 "$(cat "$t/pid")" 2>/dev/null && server_left=yes
  local no_text=""
  [ -n "$text" ] && ! grep -qF -- "$text" "$t/err" && no_text=yes
  if [ "$status" != "$want" ] || [ -n "$left" ] || [ -n "$server_left" ] || [ -n "$no_text" ]; then
    echo "$name: status $status (expected $want; 124 is a time-out), left in the temporary" \
         "folder: '${left}', server still running: '${server_left}'${text:+, wanted on standard error: $text}"
    cat "$t/out" "$t/err" | sed 's/^/    /'
    [ -n "$server_left" ] && kill "$(cat "$t/pid")"
    failed=1
  else
    echo "$name: status $status, nothing left"
  fi
}
# Every number past its bound, or not wholly a number, is refused with the
# usage naming the bound (status 2), before anything is copied.
while read -r option value bound; do
  rm -rf "$t/tmp"; mkdir "$t/tmp"
  TMPDIR="$t/tmp" "$netload" --once "$option" "$value" --zserver "$t/server" \
    --game "$t/deploy/game" >"$t/out" 2>&1 </dev/null
  status=$?
  if [ "$status" != 2 ] || ! grep -qF -- "[$option $bound]" "$t/out" || [ -n "$(ls -A "$t/tmp")" ]; then
    echo "$option '$value': status $status (expected 2 with the usage naming '$bound')"
    sed 's/^/    /' "$t/out"; failed=1
  else
    echo "$option '$value': refused with the usage"
  fi
done <<'BOUNDS'
--clients 12x N, 1 to 64
--clients 65 N, 1 to 64
--rounds 1 R, 2 to 100
--round-frames 20001 F, 40 to 20000
--attack-addresses 0 N, 1 to 100
--attack-rate 100001 N, 1 to 100000
--port 0 P, 1 to 65535
--port 28759x P, 1 to 65535
BOUNDS
run "SIGTERM while the server runs" 143 TERM "$t/deploy/game"
run "SIGINT while the server runs" 130 INT "$t/deploy/game"
run "SIGHUP while the server runs" 129 HUP "$t/deploy/game"
run "SIGQUIT while the server runs" 131 QUIT "$t/deploy/game"
run "the reader of its output gone while the server runs" 141 reader "$t/deploy/game" \
  "netload: the reader of its output is gone"
run "its output a full device" 1 full "$t/deploy/game" \
  "netload: standard output cannot be written: No space left on device"
run "its standard input and output closed" 1 closed "$t/deploy/game" \
  "netload: standard output cannot be written: Bad file descriptor"
SERVER_ENDS=1 run "a server that never hosts" 1 "" "$t/deploy/game"
echo x >"$t/no-program"
ZSERVER="$t/no-program" run "a server that cannot be run" 1 "" "$t/deploy/game" \
  "netload: cannot start $t/no-program: Permission denied"
# No game folder: nothing copied, no server started.
run "a folder that is no game folder" 1 "" "$t/plain/inner" \
  "netload: $t/plain/inner is no game folder of a deployment (it lacks ../ServerKeys.txt"
[ -e "$t/pid" ] && { echo "a folder that is no game folder: a server was started"; failed=1; }
# A temporary folder inside the deployment: refused before anything is
# copied (the copy used to copy itself until its names grew too long).
mkdir -p "$t/deploy/tmp"
TMPDIR="$t/deploy/tmp" timeout 60 "$netload" --once --port 28759 --zserver "$t/server" \
  --module "$t/none.zko" --game "$t/deploy/game" </dev/null >"$t/out" 2>"$t/err"
status=$?
if [ "$status" != 1 ] || [ -n "$(ls -A "$t/deploy/tmp")" ] ||
   ! grep -qF "netload: the temporary folder $t/deploy/tmp is inside the deployment" "$t/err"; then
  echo "a temporary folder inside the deployment: status $status (expected 1 with the reason)," \
       "left in it: '$(ls -A "$t/deploy/tmp" | head -3)'"
  sed 's/^/    /' "$t/err" | head -5; failed=1
else
  echo "a temporary folder inside the deployment: refused, nothing copied"
fi
rm -rf "$t/deploy/tmp"
# Its settings file past the file-size limit (as on a full temporary
# folder): said with the file and why, status 1, no server started, the copy
# removed (standard error read through a pipe, which the limit spares).
rm -rf "$t/tmp" "$t/pid"; mkdir "$t/tmp"
err=$( (ulimit -f 0; TMPDIR="$t/tmp" SERVER_PID_FILE="$t/pid" exec timeout 60 "$netload" --once \
  --port 28759 --zserver "$t/server" --module "$t/none.zko" --game "$t/deploy/game" \
  </dev/null 2>&1 >/dev/null) )
status=$?
if [ "$status" != 1 ] || [ -e "$t/pid" ] || [ -n "$(ls -A "$t/tmp")" ] ||
   ! grep -q "cannot be written: .*/MultiPlaySettings.txt: File too large" <<<"$err"; then
  echo "its settings file past the file-size limit: status $status (expected 1 with the reason)," \
       "server started: $([ -e "$t/pid" ] && echo yes || echo no), left: '$(ls -A "$t/tmp")'"
  sed 's/^/    /' <<<"$err" | head -5; failed=1
else
  echo "its settings file past the file-size limit: status 1, said, nothing started or left"
fi
# A link that loops stops the copy part way.
ln -s loop "$t/deploy/loop"
run "a copy that fails" 1 "" "$t/deploy/game"
exit "$failed"
