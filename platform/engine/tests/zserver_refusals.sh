#!/usr/bin/env bash
# zserver refuses what it cannot run, at once, with status 1 and the reason
# on standard error (never by a signal, never by waiting):
#   - a multiplayer world list that is empty, and one whose only world is a
#     file of 0 bytes (refused as damaged when the world is started);
#   - a named pipe as "object.zko", libraries made to stop the system's
#     loader, and a library whose start-up kills its process by SIGSEGV
#     (opened first by the library probe, which dies in the program's place);
#   - (loaded, not refused) a module named without a folder: the file of the
#     current folder, never another of that name on the library path;
# a frame count that is not a whole number, and a frame time that is not a
# number of seconds from 0.001 to 60, are refused with the usage (status 2)
# rather than read as no frames or a frame of no length, as is every other
# number past the bound the usage names, each refusal naming the word at
# fault (also an unknown option and an option without its value); the most players named are hosted;
# an IPv6 address to bind is named as such; a console on a full device or
# a closed standard output (standard input closed too) is said once and
# fails the run; a run given no
# world says so; a stop signal ends a run in the middle of a long frame;
# a stop signal that is waiting when it starts ends the run cleanly
# before anything runs ("zserver: ending on signal 15", status 0); and a
# stop signal while the module loads (its start-up never returns) ends the
# run at once the same way, the library probe ended with it.
#   zserver_refusals.sh <zserver> <object.zko> <deployment folder> <library corpus folder>
#                       <crashing library> <pending_signal> <hanging library>
set -u
zserver="$1" module="$2" deploy="$3" corpus="$4" crashing="$5" pending_signal="$6" hanging="$7"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/game/worlds/multi"
for f in ServerButes.enc AIButes.enc ServerKeys.txt clientfx.fxf kesmir; do
  ln -s "$deploy/$f" "$scratch/$f"
done
failed=0
# run <name> <want status> <text wanted on standard error or the console> <command...>
run() {
  local name="$1" want_status="$2" want="$3"
  shift 3
  (cd "$scratch/game" && timeout 60 "$@" >"$scratch/out" 2>"$scratch/err")
  local status=$?
  if [ "$status" -ne "$want_status" ] || ! grep -qF -- "$want" "$scratch/err" "$scratch/out"; then
    echo "$name: status $status (expected $want_status; 124 is a time-out, 128 + n signal n)"
    echo "  wanted: $want"
    echo "  standard error:"; sed 's/^/    /' "$scratch/err"
    echo "  console (end):"; tail -5 "$scratch/out" | sed 's/^/    /'
    failed=1
  else
    echo "$name: $(grep -hF -- "$want" "$scratch/err" "$scratch/out" | head -1)"
  fi
}
mp=("$zserver" -module "$module" -rez ../kesmir -rez . -multiplayer -frames 100000 -fast)

printf '[Server]\nDMWorlds = ""\n' >"$scratch/MultiPlaySettings.txt"
run "empty world list" 1 'zserver: no world to start: the list "DMWorlds" in ..\MultiPlaySettings.txt names no world' "${mp[@]}"

printf '[Server]\nDMWorlds = "empty"\n' >"$scratch/MultiPlaySettings.txt"
: >"$scratch/game/worlds/multi/empty.dat"
run "world of 0 bytes" 1 "LoadLevel: world file 'worlds\\multi\\empty.dat' (" "${mp[@]}"
grep -qF "is damaged: it holds no statement (0 bytes)" "$scratch/out" ||
  { echo "world of 0 bytes: the console does not call it damaged"; failed=1; }
grep -qF 'zserver: no world of the list "DMWorlds"' "$scratch/err" ||
  { echo "world of 0 bytes: no word of the list on standard error"; failed=1; }

mkfifo "$scratch/object.zko"
run "module a named pipe" 1 "zserver: cannot load $scratch/object.zko: is a named pipe, not a regular file" \
  "$zserver" -module "$scratch/object.zko" -rez . -frames 5 -fast
for lib in load_without_file_bytes_past_end dynamic_outside_segments; do
  run "module $lib" 1 "zserver: cannot load $corpus/$lib: " "$zserver" -module "$corpus/$lib" -rez . -frames 5 -fast
done
run "module killed by its start-up" 1 \
  "zserver: cannot load $crashing: opening it in a separate process ended that process by SIGSEGV (Segmentation fault)" \
  "$zserver" -module "$crashing" -rez . -frames 5 -fast

for frames in abc -3 12x; do
  run "frames '$frames'" 2 "usage: zserver" "$zserver" -module "$module" -rez . -frames "$frames" -fast
done
# A frame length is a number of seconds from 0.001 to 60, as the usage says.
for frametime in 0 abc -1 nan inf 0.0001 61 1e9 0.05s ""; do
  run "frame time '$frametime'" 2 "-frametime <s, 0.001 to 60>" \
    "$zserver" -module "$module" -rez . -frametime "$frametime" -frames 2 -fast
done
# Every number's bound is in the usage and holds: a number past it (or not
# wholly a number) is refused with the usage naming the bound.
while read -r option value bound; do
  run "$option '$value'" 2 "$option <$bound>" \
    "$zserver" -module "$module" -rez . -net "$option" "$value" -frames 2
done <<'BOUNDS'
-frames 2147483648 n, 0 to 2147483647
-port 65536 n, 0 to 65535
-port -1 n, 0 to 65535
-max-players 0 n, 1 to 4062
-max-players 4063 n, 1 to 4062
-max-players 12x n, 1 to 4062
-peers-per-address 0 n, 1 to 4095
-peers-per-address 4096 n, 1 to 4095
-report-load 0 frames, 1 to 1000000
-report-load 1000001 frames, 1 to 1000000
BOUNDS
# The word at fault is named before the usage: a value past its bound or no
# number, an unknown option, an option without its value.
while IFS='|' read -r name want words; do
  # shellcheck disable=SC2086
  run "$name" 2 "$want" "$zserver" -module "$module" -rez . $words
done <<'WORDS'
frames 10O|zserver: -frames '10O': not a whole number from 0 to 2147483647|-frames 10O -fast
port past its bound|zserver: -port '65536': not a whole number from 0 to 65535|-net -port 65536
frame time 1e9|zserver: -frametime '1e9': not a number of seconds from 0.001 to 60|-frametime 1e9
unknown -frame|zserver: unknown option '-frame'|-frame 10 -fast
-frames without its value|zserver: -frames needs a value|-fast -frames
variable without its value|zserver: +RandomSeed needs a value|-fast +RandomSeed
upload without a name|zserver: -client-upload 'script.txt': not <name>=<file>|-client-upload script.txt
WORDS
# The most players the usage names are what ENet's host can make: the
# server hosts them (beyond 2,047 it once ended "ENet cannot make its host").
printf '[Server]\nDMWorlds = "arena1"\n' >"$scratch/MultiPlaySettings.txt"
for players in 2048 4062; do
  run "-max-players $players" 0 "zserver: hosting on 127.0.0.1:" \
    "$zserver" -module "$module" -rez ../kesmir -rez . -multiplayer -net -port 0 \
    -max-players "$players" -frames 2
done
# The multiplayer settings' MaxPlayers past the bound: refused with it.
printf '[Server]\nDMWorlds = "arena1"\nMaxPlayers = 5000\n' >"$scratch/MultiPlaySettings.txt"
run "MaxPlayers 5000" 1 "the number of players must be 1 to 4062" \
  "$zserver" -module "$module" -rez ../kesmir -rez . -multiplayer -net -port 0 -frames 2
# An address of a family the host does not serve is named as such.
printf '[Server]\nDMWorlds = "arena1"\n' >"$scratch/MultiPlaySettings.txt"
run "-bind ::1" 1 "zserver: the address '::1' is an IPv6 address: only IPv4 is served" \
  "$zserver" -module "$module" -rez . -net -bind ::1 -port 0 -frames 2
# A console that cannot be written (a full device, a closed standard output,
# also with standard input closed: the program's own pipe never takes their
# numbers): said once on standard error, and the run fails; with -net
# (written line by line) and without (written in blocks, the last at the
# end).
console_run() {
  # shellcheck disable=SC2086
  (cd "$scratch/game" && timeout 60 "$zserver" -module "$module" -rez ../kesmir -rez . \
    -multiplayer $net -frames 20 2>"$scratch/err")
}
while read -r how why; do
  for net in "" "-net -port 0"; do
    case $how in
      full) console_run </dev/null >/dev/full ;;
      closed) console_run </dev/null >&- ;;
      both-closed) console_run <&- >&- ;;
    esac
    status=$?
    said=$(grep -c "zserver: the console cannot be written to standard output: $why" "$scratch/err")
    if [ "$status" -ne 1 ] || [ "$said" != 1 ]; then
      echo "console $how${net:+ ($net)}: status $status (expected 1), said $said times" \
           "(expected once)"; sed 's/^/    /' "$scratch/err"
      failed=1
    else
      echo "console $how${net:+ ($net)}: status 1, said once"
    fi
  done
done <<'OUTPUTS'
full No space left on device
closed Bad file descriptor
both-closed Bad file descriptor
OUTPUTS
# A run given no world says so.
run "no world given" 0 "zserver: no world runs: none was given" \
  "$zserver" -module "$module" -rez ../kesmir -rez . -frames 2 -fast
# A stop signal ends a run in the wait between frames at once, however long
# the frame, with the network host too (where the wait serves the socket).
# The signal comes once the frames began; it is sent in the first frame's
# wait of 60 s, and 30 s is a generous bound for "at once".
for net in "" "-multiplayer -net -port 0"; do
  printf '[Server]\nDMWorlds = "arena1"\n' >"$scratch/MultiPlaySettings.txt"
  : >"$scratch/out"
  # Its lines as they come (a run without -net writes its standard output
  # in blocks).
  # shellcheck disable=SC2086
  (cd "$scratch/game" && exec stdbuf -oL "$zserver" -module "$module" -rez ../kesmir -rez . $net \
    -frametime 60 -frames 3 >"$scratch/out" 2>"$scratch/err") &
  p=$!
  for _ in $(seq 600); do
    grep -qE "zserver: no world runs|zserver: world '.*' started" "$scratch/out" && break
    sleep 0.1
  done
  sleep 1
  kill -TERM "$p"
  for _ in $(seq 300); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$p" 2>/dev/null; then
    echo "stop signal in a frame of 60 s${net:+ ($net)}: still running 30 s after SIGTERM"
    kill -KILL "$p"; failed=1
  fi
  wait "$p"; status=$?
  if [ "$status" -ne 0 ] || ! grep -qF "zserver: ending on signal 15" "$scratch/out"; then
    echo "stop signal in a frame of 60 s${net:+ ($net)}: status $status"; tail -5 "$scratch/out"
    failed=1
  else
    echo "stop signal in a frame of 60 s${net:+ ($net)}: ended at once"
  fi
done
# A module named without a folder is the file of the current folder, what
# the probe opened is what is loaded: another library of that name on the
# library path (one whose start-up kills its process) is never opened.
mkdir -p "$scratch/other"
cp "$crashing" "$scratch/other/object.zko"
ln -s "$module" "$scratch/game/object.zko"
run "module by its bare name, another on the library path" 0 "classes from object.zko" \
  env LD_LIBRARY_PATH="$scratch/other" "$zserver" -module object.zko -rez ../kesmir -rez . -frames 2 -fast
rm "$scratch/game/object.zko"

# SIGTERM blocked and waiting when the program starts: it arrives as soon as
# the program takes stop signals, and the run ends without a frame.
run "stop signal at the start" 0 "zserver: ending on signal 15" \
  "$pending_signal" 15 "$zserver" -module "$module" -rez ../kesmir -rez . -world nowhere -frames 2000 -fast
# A stop signal while the module loads: the probe that opens it first waits
# in the library's start-up (for an hour); the run ends at once, not at the
# probe's limit of 10 s, and no probe is left running.
probes_here() {
  local q
  for q in $(pgrep -x libprobe); do
    case $(readlink "/proc/$q/cwd" 2>/dev/null) in "$scratch"*) echo "$q" ;; esac
  done
}
printf '[Server]\nDMWorlds = "arena1"\n' >"$scratch/MultiPlaySettings.txt"
(cd "$scratch/game" && exec "$zserver" -module "$hanging" -rez ../kesmir -rez . -multiplayer -net \
  -port 0 >"$scratch/out" 2>"$scratch/err") &
p=$!
for _ in $(seq 600); do [ -n "$(probes_here)" ] && break; sleep 0.1; done
sent=$(date +%s%N)
kill -TERM "$p"
for _ in $(seq 300); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
took_ms=$((($(date +%s%N) - sent) / 1000000))
kill -KILL "$p" 2>/dev/null
wait "$p"; status=$?
sleep 0.2
left=$(probes_here)
if [ "$status" -ne 0 ] || [ "$took_ms" -gt 6000 ] || [ -n "$left" ] ||
   ! grep -qF "zserver: ending on signal 15" "$scratch/out"; then
  echo "stop signal during the module's load: status $status after $took_ms ms, probe left: ${left:-none}"
  tail -3 "$scratch/err" "$scratch/out"
  for q in $left; do kill -KILL "$q"; done
  failed=1
else
  echo "stop signal during the module's load: ended at once, no probe left"
fi
exit "$failed"
