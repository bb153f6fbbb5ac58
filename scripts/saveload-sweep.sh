#!/usr/bin/env bash
# Saves and loads every scenario's game at every step of its run and checks
# that each fight still ends as the scenario expects.
#
# For a scenario data/scenarios/<name>/ with a "sweep-expected.txt" (the
# console lines that must still come, in order, after any save and load:
# those that tell how the fight ends) it runs one copy of the scenario for
# each save time t = STEP, 2 STEP, ... up to the scenario's length (its
# -frames times its -frametime). Each copy's client script gets the lines
#
#     t      save sweep
#     t+GAP  load sweep
#
# The load brings the game clock back to t while the client's clock goes on,
# and the client then joins the restored game again (as after a start: the
# server takes no player input until the join is READY, about 1.2 s). So
# every action of the script after t (the scenario's own saves and loads
# included, which the copy keeps) moves GAP + SETTLE later: nothing the
# client does between the save and the load, or while it joins again, is
# lost (the world itself runs on meanwhile, as it does while the client
# first joins). A save made while the first join still runs (t < SETTLE)
# holds a game whose player had SETTLE - t left to wait: its later actions
# move only GAP + t, so that each keeps its time from READY (a walk sent
# before READY starts at READY and lasts as long as without the load). The
# run gets GAP + SETTLE more seconds of frames. The copy's expected lines are
# the scenario's
# "sweep-expected.txt" (same form as "expected.txt"; "once" lines do not
# fit a sweep, since a line printed before the save may come again after the
# load). A line "--" there starts another fight's list: each list's lines
# must come in order, but the lists are checked apart, each from the run's
# start (the first by the server, then every list here against the run's
# log). Here the lines the world printed between the save and the load do
# not count: the load takes the game back to the save, so what happened in
# between must happen again after it. The server's own reports that come
# once whatever the game does still count there: an action's answer (the
# fire action answered when its shot hit), a watch's distance over its
# time and a count of a class at its time. The run fails when the save or
# the load was not done.
# Fights that do not wait for one another need lists of their own: after a
# load of a save made during the first join the player enters the world t
# later than it did, so a fight that waits for the player (a charge that
# needs it standing in the world) ends later, while one under way before
# (a leap already in the air) ends when it did.
#
# Each run works in a private copy of the sample deployment (hard links, with
# real copies of the files a run writes), so runs go in parallel over the
# machine's cores. Prints per scenario the save times that failed, each with
# the first expected line that did not come (or why else the run failed), and
# exits 0 only when every run passed.
#
# A run that fails is run again under other seeds of the game's random
# generator (the server console variable "RandomSeed", in place of the 123
# every world starts from; the same save time and load). When one of them
# passes, whether the fight ends there rests on a random choice: the moment
# is reported as "random" with the seed that passed and the first run's
# reason, apart from the failures, and it does not pass the sweep (a fault
# that only some choices show is listed so too). A moment that fails under
# every seed is a failure.
#
#   scripts/saveload-sweep.sh [--step S | --at "T..."] [--gap G] [--jobs N] [--seeds "A B"]
#                             [scenario...]
#     (default: every scenario with a sweep-expected.txt)
#   --step S   the time between two save times, seconds (default 0.25; 0.05
#              is every frame of a scenario at the default frame time)
#   --at L     only these save times, seconds (those past a scenario's
#              length are left out), in place of the steps
#   --gap G    how long after the save the load comes, seconds (default 0.3)
#   --jobs N   runs at a time (default nproc)
#   --seeds L  the seeds a failed run is tried again under (default "7 1000
#              31337"; "" tries none)
# Runs after a build (scripts/run.sh or cmake --build). The environment may
# give STEP, GAP, JOBS and SEEDS in place of the options (an option wins), and
# BUILD_DIR (default build), SETTLE (default 1.2), SWEEP_DIR (the copies and logs; default
# $BUILD_DIR/saveload-sweep, emptied first), RUN_TIMEOUT (seconds one run may
# take before it counts as failed; default 300). Exits 0 when every run
# passed, 1 otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"
STEP="${STEP:-0.25}"
GAP="${GAP:-0.3}"
SETTLE="${SETTLE:-1.2}"
RUN_TIMEOUT="${RUN_TIMEOUT:-300}"
SEEDS="${SEEDS-7 1000 31337}"
AT=""

usage() {
  echo "usage: scripts/saveload-sweep.sh [--step S | --at \"T...\"] [--gap G] [--jobs N] [--seeds \"A B\"] [scenario...]" >&2
  exit 2
}
ARGS=()
while [ "$#" -gt 0 ]; do
  case "$1" in
    --step | --at | --gap | --jobs | --seeds)
      [ "$#" -ge 2 ] || usage
      case "$1" in
        --step) STEP="$2" ;;
        --at) AT="$2" ;;
        --gap) GAP="$2" ;;
        --jobs) JOBS="$2" ;;
        --seeds) SEEDS="$2" ;;
      esac
      shift 2 ;;
    --) shift; ARGS+=("$@"); break ;;
    -*) echo "saveload-sweep: unknown option '$1'" >&2; usage ;;
    *) ARGS+=("$1"); shift ;;
  esac
done
set -- ${ARGS[@]+"${ARGS[@]}"}

fail() {
  echo "saveload-sweep: FAILED: $*" >&2
  exit 1
}

number() { [[ "$1" =~ ^[0-9]+([.][0-9]+)?$ ]]; }
number "$STEP" && awk -v s="$STEP" 'BEGIN { exit !(s > 0) }' || fail "STEP '$STEP' is not a positive number"
number "$GAP" && awk -v s="$GAP" 'BEGIN { exit !(s > 0) }' || fail "GAP '$GAP' is not a positive number"
number "$SETTLE" || fail "SETTLE '$SETTLE' is not a number"
[[ "$JOBS" =~ ^[1-9][0-9]*$ ]] || fail "JOBS '$JOBS' is not a positive whole number"
[[ "$RUN_TIMEOUT" =~ ^[1-9][0-9]*$ ]] || fail "RUN_TIMEOUT '$RUN_TIMEOUT' is not a positive whole number"
for t in $AT; do
  number "$t" && awk -v s="$t" 'BEGIN { exit !(s > 0) }' || fail "save time '$t' is not a positive number"
done
for seed in $SEEDS; do
  [[ "$seed" =~ ^[0-9]{1,7}$ ]] && [ "$seed" -le 16777216 ] && [ "$seed" -ne 123 ] ||
    fail "seed '$seed' is not a whole number from 0 to 16777216 other than 123"
done

case "$BUILD_DIR" in
  /*) BUILD="$BUILD_DIR" ;;
  *) BUILD="$ROOT/$BUILD_DIR" ;;
esac
MODULE="$BUILD/Object/object.zko"
SERVER="$BUILD/platform/engine/zserver"
DEPLOY="$BUILD/data/deploy"
for f in "$MODULE" "$SERVER" "$DEPLOY/game/sample.dat" "$DEPLOY/ServerButes.enc"; do
  [ -e "$f" ] || fail "missing: $f (build first: scripts/run.sh or cmake --build $BUILD_DIR)"
done
SWEEP_DIR="${SWEEP_DIR:-$BUILD/saveload-sweep}"
case "$SWEEP_DIR" in
  /*) ;;
  *) SWEEP_DIR="$ROOT/$SWEEP_DIR" ;;
esac

if [ "$#" -gt 0 ]; then
  SCENARIOS=("$@")
else
  SCENARIOS=()
  for f in "$ROOT"/data/scenarios/*/sweep-expected.txt; do
    [ -e "$f" ] && SCENARIOS+=("$(basename "$(dirname "$f")")")
  done
fi
[ "${#SCENARIOS[@]}" -gt 0 ] || fail "no scenario with a sweep-expected.txt in data/scenarios"

rm -rf "$SWEEP_DIR" || fail "cannot empty $SWEEP_DIR"
mkdir -p "$SWEEP_DIR/runs" || fail "cannot make $SWEEP_DIR"

# The word after a flag in an options file, or the default.
option() {
  local file="$1" flag="$2" default="$3"
  awk -v f="$flag" -v d="$default" '
    { for (i = 1; i < NF; ++i) if ($i == f) v = $(i + 1) }
    END { print (v == "" ? d : v) }' "$file"
}

# Writes the copy of a scenario for one save time.
make_copy() {
  local name="$1" t="$2" frames="$3" frametime="$4" out="$5" seed="${6:-}"
  local dir="$ROOT/data/scenarios/$name"
  mkdir -p "$out" || return 1
  # World files and the rest, then the changed three.
  cp -p "$dir"/* "$out"/ || return 1
  awk '$0 == "--" { exit } { print }' "$dir/sweep-expected.txt" >"$out/expected.txt" || return 1
  local extra
  extra=$(awk -v g="$GAP" -v w="$SETTLE" -v ft="$frametime" 'BEGIN { printf "%d", int((g + w) / ft + 0.999999) + 1 }')
  # A watch's least distance ("-watch Name@a,b/N") is dropped: its times are
  # the game clock's, which goes back at the load, so they no longer fall at
  # the same moments of the fight; the watch still prints where it stands.
  # A scenario whose sweep-expected.txt asks for the watch's result keeps it.
  local keep=0
  grep -q 'units from' "$dir/sweep-expected.txt" && keep=1
  awk -v n="$((frames + extra))" -v keep="$keep" '
    {
      for (i = 1; i < NF; ++i) {
        if ($i == "-frames") $(i + 1) = n
        if ($i == "-watch" && !keep) sub(/\/[0-9.]+$/, "", $(i + 1))
      }
      print
    }' \
    "$dir/options" >"$out/options" || return 1
  [ -z "$seed" ] || echo "+RandomSeed $seed" >>"$out/options" || return 1
  # Actions before t stay; the save comes next; actions from t on move on
  # (an action at t would wait for its answer across the load).
  awk -v t="$t" -v g="$GAP" -v w="$SETTLE" '
    function flush() { if (!saved) { printf "%s save sweep\n%.3f load sweep\n", t, t + g; saved = 1 } }
    /^[[:space:]]*(#|$)/ { print; next }
    {
      at = $1 + 0
      if (at > t - 1e-9) {
        flush()
        $1 = sprintf("%.3f", at + g + (t < w ? t : w))
      }
      print
    }
    END { flush() }' "$dir/client.txt" >"$out/client.txt" || return 1
}

# A private deployment: hard links to the large files, real copies of the
# rest (what a run writes: saves, "playerinit.sav", settings).
make_deploy() {
  local out="$1"
  mkdir -p "$out" || return 1
  (cd "$DEPLOY" && find . -type d -print0 | (cd "$out" && xargs -0 mkdir -p)) || return 1
  (cd "$DEPLOY" && find . -type f -size -1025k -print0 | tar -cf - --null -T -) |
    (cd "$out" && tar -xf -) || return 1
  (cd "$DEPLOY" && find . -type f -size +1024k -exec cp -l --parents {} "$out" \;) || return 1
  rm -f "$out"/game/Save/* || return 1
}

# The first line of sweep-expected.txt's lists that did not come in the
# log (the lines between the save's and the load's answers left out), as
# "the line "..." did not come", or that the save or the load was not done;
# nothing when every one came.
missing_line() {
  local expected="$1" log="$2"
  awk 'NR == FNR {
         if ($0 ~ /^[[:space:]]*(#|$)/) next
         if ($0 == "--") { ++n; next }
         want[n + 1, ++len[n + 1]] = $0
         next
       }
       /action save sweep: saved/ { saved = 1; between = 1; next }
       /action load sweep: loaded/ { loaded = 1; between = 0; next }
       !between || /^zserver: client [0-9]+: action / || /units from/ || /^zserver: watch class / {
         line[++nlines] = $0
       }
       END {
         if (!saved) { print "the save was not done"; exit }
         if (!loaded) { print "the load was not done"; exit }
         for (l = 1; l <= n + 1; ++l) {
           at = 1
           for (i = 1; i <= len[l]; ++i) {
             while (at <= nlines && index(line[at], want[l, i]) == 0) ++at
             if (at > nlines) { printf "the line \"%s\" did not come\n", want[l, i]; exit }
             ++at
           }
         }
       }' "$expected" "$log"
}

# One run: "<name> <t> <frames> <frametime> [seed]" -> a result line in
# runs/<name>@<t>.result (runs/<name>@<t>~<seed>.result under a seed):
# "OK" or "FAILED <why>".
run_one() {
  local name="$1" t="$2" frames="$3" frametime="$4" seed="${5:-}"
  local id="$name@$t${seed:+~$seed}"
  local work="$SWEEP_DIR/runs/$id"
  local result="$SWEEP_DIR/runs/$id.result"
  if ! make_copy "$name" "$t" "$frames" "$frametime" "$work/$id" "$seed" ||
    ! make_deploy "$work/deploy"; then
    echo "FAILED the copies in $work could not be made" >"$result"
    return
  fi
  local log="$work/run.log"
  (cd "$work/deploy/game" &&
    timeout "$RUN_TIMEOUT" "$SERVER" -module "$MODULE" -rez . -scenario "$work/$id" -fast) >"$log" 2>&1
  local status=$?
  local why
  if [ "$status" -eq 0 ]; then
    why=$(missing_line "$ROOT/data/scenarios/$name/sweep-expected.txt" "$log")
    if [ -z "$why" ]; then
      echo "OK" >"$result"
    else
      echo "FAILED $why (log: $log)" >"$result"
    fi
    rm -rf "$work/deploy"
    return
  elif [ "$status" -eq 124 ]; then
    why="the run took more than $RUN_TIMEOUT s"
  else
    why=$(grep -m1 -o 'FAILED: the line ".*' "$log" | sed 's/^FAILED: //')
    [ -n "$why" ] || why=$(grep -m1 -i 'fail\|error\|refused' "$log")
    [ -n "$why" ] || why="exit status $status"
  fi
  echo "FAILED $why (log: $log)" >"$result"
  rm -rf "$work/deploy"
}
export -f make_copy make_deploy missing_line run_one
export ROOT GAP SETTLE SWEEP_DIR DEPLOY SERVER MODULE RUN_TIMEOUT

# The jobs: every scenario's save times.
JOBLIST="$SWEEP_DIR/jobs"
: >"$JOBLIST"
for name in "${SCENARIOS[@]}"; do
  dir="$ROOT/data/scenarios/$name"
  [ -d "$dir" ] || fail "no scenario '$name' in data/scenarios"
  [ -f "$dir/sweep-expected.txt" ] || fail "scenario '$name' has no sweep-expected.txt"
  for f in client2.txt host.txt; do
    [ ! -e "$dir/$f" ] || fail "scenario '$name' has a $f: only one client's game is saved and loaded"
  done
  grep -q '^once ' "$dir/sweep-expected.txt" &&
    fail "scenario '$name': a \"once\" line in sweep-expected.txt cannot hold across a load"
  frames=$(option "$dir/options" -frames 100)
  frametime=$(option "$dir/options" -frametime 0.05)
  [[ "$frames" =~ ^[1-9][0-9]*$ ]] || fail "scenario '$name': -frames '$frames' is not a whole number"
  number "$frametime" || fail "scenario '$name': -frametime '$frametime' is not a number"
  awk -v n="$frames" -v ft="$frametime" -v s="$STEP" -v at="$AT" 'BEGIN {
      len = n * ft
      if (at != "") {
        k = split(at, times, " ")
        for (i = 1; i <= k; ++i) if (times[i] + 0 <= len + 1e-9) printf "%g\n", times[i] + 0
      } else
        for (i = 1; i * s <= len + 1e-9; ++i) printf "%g\n", i * s
    }' | while read -r t; do
    echo "$name $t $frames $frametime" >>"$JOBLIST"
  done
done

TOTAL=$(wc -l <"$JOBLIST")
[ "$TOTAL" -gt 0 ] || fail "no save time falls within the scenarios' runs (${SCENARIOS[*]})"
WHEN="step $STEP s"
[ -z "$AT" ] || WHEN="save times $AT s"
echo "saveload-sweep: $TOTAL runs over ${#SCENARIOS[@]} scenario(s) (${SCENARIOS[*]}), $WHEN, load $GAP s after the save, the script's later actions $GAP + $SETTLE s later, $JOBS at a time"
START=$(date +%s)
xargs -r -P "$JOBS" -L 1 bash -c 'run_one "$@"' _ <"$JOBLIST"

# Every failed run again under the other seeds.
RETRIES="$SWEEP_DIR/retries"
: >"$RETRIES"
while read -r nm t frames frametime; do
  [ "$(cat "$SWEEP_DIR/runs/$nm@$t.result" 2>/dev/null)" = "OK" ] && continue
  for seed in $SEEDS; do
    echo "$nm $t $frames $frametime $seed" >>"$RETRIES"
  done
done <"$JOBLIST"
NRETRIES=$(wc -l <"$RETRIES")
if [ "$NRETRIES" -gt 0 ]; then
  echo "saveload-sweep: $NRETRIES runs again of the failed save times under the seeds $SEEDS"
  xargs -r -P "$JOBS" -L 1 bash -c 'run_one "$@"' _ <"$RETRIES"
fi
END=$(date +%s)

NFAILED=0
NRANDOM=0
for name in "${SCENARIOS[@]}"; do
  failed=()
  random=()
  lines=()
  n=0
  while read -r nm t _; do
    [ "$nm" = "$name" ] || continue
    n=$((n + 1))
    res="$SWEEP_DIR/runs/$name@$t.result"
    r=$(cat "$res" 2>/dev/null || echo "FAILED no result")
    [ "$r" = "OK" ] && continue
    passed=""
    for seed in $SEEDS; do
      if [ "$(cat "$SWEEP_DIR/runs/$name@$t~$seed.result" 2>/dev/null)" = "OK" ]; then
        passed="$seed"
        break
      fi
    done
    if [ -n "$passed" ]; then
      random+=("$t")
      lines+=("  save at $t s: random: passes under the seed $passed; under 123: ${r#FAILED }")
    else
      failed+=("$t")
      lines+=("  save at $t s: ${r#FAILED }")
    fi
  done <"$JOBLIST"
  if [ "${#failed[@]}" -eq 0 ] && [ "${#random[@]}" -eq 0 ]; then
    echo "saveload-sweep: $name: OK ($n save times)"
  else
    NFAILED=$((NFAILED + ${#failed[@]}))
    NRANDOM=$((NRANDOM + ${#random[@]}))
    echo "saveload-sweep: $name: ${#failed[@]} of $n save times failed: ${failed[*]}"
    [ "${#random[@]}" -eq 0 ] ||
      echo "saveload-sweep: $name: ${#random[@]} of $n save times rest on a random choice: ${random[*]}"
    printf '%s\n' "${lines[@]}"
  fi
done
echo "saveload-sweep: $TOTAL runs and $NRETRIES runs again in $((END - START)) s"
[ "$NFAILED" -eq 0 ] && [ "$NRANDOM" -eq 0 ] ||
  fail "$NFAILED of $TOTAL runs failed, $NRANDOM more rest on a random choice (the save times and reasons are above)"
echo "saveload-sweep: OK: every run of ${SCENARIOS[*]} passed"
exit 0
