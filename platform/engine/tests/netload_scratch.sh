#!/usr/bin/env bash
# netload removes its scratch copy of the deployment ("netload_<pid>" in the
# temporary folder) however it ends: a copy that fails part way, a server
# that never starts hosting, SIGINT or SIGTERM while its server runs (the
# server is ended too, and netload ends by the signal).
#   netload_scratch.sh <netload>
set -u
netload="$1"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/deploy/game" "$t/deploy/kesmir"
echo x >"$t/deploy/kesmir/file"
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
# run <name> <want status> <signal or ""> <deployment's game folder>
run() {
  local name="$1" want="$2" sig="$3" game="$4"
  rm -rf "$t/tmp" "$t/pid"; mkdir "$t/tmp"
  TMPDIR="$t/tmp" SERVER_PID_FILE="$t/pid" "$netload" --once --port 28759 \
    --zserver "$t/server" --module "$t/none.zko" --game "$game" >"$t/out" 2>&1 &
  local p=$!
  if [ -n "$sig" ]; then
    for _ in $(seq 600); do [ -s "$t/pid" ] && break; sleep 0.1; done
    kill -"$sig" "$p"
  fi
  # Generous: netload gives up on a server that does not host after 10 s.
  for _ in $(seq 1200); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$p" 2>/dev/null && { echo "$name: still running after 120 s"; kill -9 "$p"; }
  wait "$p"; local status=$?
  local left; left=$(ls -A "$t/tmp")
  local server_left=""
  [ -s "$t/pid" ] && kill -0 "$(cat "$t/pid")" 2>/dev/null && server_left=yes
  if [ "$status" != "$want" ] || [ -n "$left" ] || [ -n "$server_left" ]; then
    echo "$name: status $status (expected $want; 124 is a time-out), left in the temporary" \
         "folder: '${left}', server still running: '${server_left}'"
    sed 's/^/    /' "$t/out"
    [ -n "$server_left" ] && kill "$(cat "$t/pid")"
    failed=1
  else
    echo "$name: status $status, nothing left"
  fi
}
run "SIGTERM while the server runs" 143 TERM "$t/deploy/game"
run "SIGINT while the server runs" 130 INT "$t/deploy/game"
SERVER_ENDS=1 run "a server that never hosts" 1 "" "$t/deploy/game"
# A link that loops stops the copy part way.
ln -s loop "$t/deploy/loop"
run "a copy that fails" 1 "" "$t/deploy/game"
exit "$failed"
