# Helpers of the shell tests that run zserver, zclients and the launcher;
# sourced. The sourcing script sets test_name (the prefix of its messages)
# and logs (the names of the outputs "$work/<name>.out" a failure shows).
# Sourcing makes the scratch folder $work and, on exit, stops the server
# whose process id the script puts in server_pid (and the helpers whose ids
# it puts in helper_pids) and removes the folder.

work="$(mktemp -d)"
server_pid=""
helper_pids=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$helper_pids" ] && kill $helper_pids 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Prints the failure and the end of each output, and ends the test.
fail() {
  echo "$test_name: $*"
  local f
  for f in $logs; do
    [ -f "$work/$f.out" ] && { echo "--- $f"; tail -30 "$work/$f.out"; }
  done
  exit 1
}

# Waits up to $2 seconds for the file $1 to hold the text $3.
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; ++i)); do
    grep -qF -- "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Makes a scratch copy of the sample deployment (the parent of the game
# folder the test runs in; files linked, not copied) in $work/deploy whose
# multiplayer settings are the text on standard input, and enters its game
# folder.
scratch_deployment() {
  local game parent
  game="$(pwd -P)"
  parent="$(dirname "$game")"
  cp -rs "$parent" "$work/deploy" || fail "cannot copy the deployment"
  rm -f "$work/deploy/MultiPlaySettings.txt"
  cat >"$work/deploy/MultiPlaySettings.txt"
  cd "$work/deploy/$(basename "$game")" || fail "no game folder in the copy"
}

# Starts "$zclient" joining 127.0.0.1:$port as the player $1 with the script
# $2 (printf's escapes) for $3 seconds; its output goes to
# "$work/<player in lower case>.out", its process id to client_pid.
start_client() {
  local who="${1,,}"
  printf "$2" >"$work/$who.txt"
  "$zclient" +connect "127.0.0.1:$port" -rez . -name "$1" -script "$work/$who.txt" \
    -seconds "$3" >"$work/$who.out" 2>&1 &
  client_pid=$!
}
