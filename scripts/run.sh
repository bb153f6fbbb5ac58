#!/usr/bin/env bash
# Builds the project and runs the game object module on the stand-in
# engine's server program with the sample deployment (data/), in single
# player: a scripted local client joins, starts the sample world through the
# join handshake, a few seconds of frames run and the console is shown.
# Exits 0 when all of that worked, non-zero with the reason when not.
#
#   scripts/run.sh [frames]        (default 100 frames of 0.05 s)
# Environment: BUILD_DIR (default build), JOBS (default nproc).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"
FRAMES="${1:-100}"

fail() {
  echo "run: FAILED: $*" >&2
  exit 1
}

case "$FRAMES" in
  ''|*[!0-9]*) fail "the frame count must be a number (got '$FRAMES')" ;;
esac

bash scripts/setup-deps.sh || fail "the build tools could not be installed"
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null || fail "cmake could not configure $BUILD_DIR"
cmake --build "$BUILD_DIR" -j "$JOBS" --target object zserver sample_deploy || fail "the build failed"

case "$BUILD_DIR" in
  /*) BUILD="$BUILD_DIR" ;;
  *) BUILD="$ROOT/$BUILD_DIR" ;;
esac
MODULE="$BUILD/Object/object.zko"
SERVER="$BUILD/platform/engine/zserver"
GAME="$BUILD/data/deploy/game"
for f in "$MODULE" "$SERVER" "$GAME/sample.dat" "$GAME/Talents/TALENTDEFS.ENC" "$GAME/../ServerButes.enc"; do
  [ -e "$f" ] || fail "missing after the build: $f"
done

# The server runs in the deployment's game folder: the files it names
# "..\X" (attribute files, keys, effect groups) lie one folder up.
LOG="$(mktemp)"
trap 'rm -f "$LOG"' EXIT
echo "run: zserver on the sample deployment ($FRAMES frames), single player, one scripted local client"
(cd "$GAME" && "$SERVER" -module "$MODULE" -rez . -world sample -frames "$FRAMES" \
   -client -client-talents SampleSpark,SampleMend) 2>&1 | tee "$LOG"
STATUS=${PIPESTATUS[0]}

echo "run: ---- console above ----"
[ "$STATUS" -eq 0 ] || fail "zserver exited with status $STATUS (see its last lines above)"
grep -q "classes from" "$LOG" || fail "the module was not loaded"
grep -q "made no server shell" "$LOG" && fail "the module made no server shell (attribute files or file key)"
grep -q "Error parsing" "$LOG" && fail "an attribute file could not be read"
grep -q "Failed to read spell definitions" "$LOG" && fail "the talent files could not be read"
grep -q "Found extra Talent Pack: SamplePack" "$LOG" || fail "the sample talent pack was not loaded"
CLIENT_LINE="$(grep "zserver: client" "$LOG" | tail -1)"
[ -n "$CLIENT_LINE" ] || fail "the scripted client did not report"
case "$CLIENT_LINE" in
  *failed*) fail "the join handshake failed: $CLIENT_LINE" ;;
esac
case "$CLIENT_LINE" in
  *": ready"*) ;;
  *) fail "the scripted client did not reach READY (its player was not placed): $CLIENT_LINE" ;;
esac
echo "run: OK: world 'sample' started and ran $FRAMES frames; ${CLIENT_LINE#zserver: }"
exit 0
