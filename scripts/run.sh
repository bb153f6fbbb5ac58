#!/usr/bin/env bash
# Installs the missing Debian packages the build and the scenarios need
# (scripts/setup-deps.sh build), builds the project once, then runs every
# scenario of the sample deployment (data/scenarios/<name>/, in the byte
# order of the names) on the stand-in engine's server program: the module loads, the scenario's test client joins and follows
# its script, the frames run on the simulated clock (as fast as they can),
# and the console lines the scenario expects must come, in order.
# Exits 0 when every scenario passed; otherwise non-zero after naming each
# scenario that failed and the first expected line that did not come.
#
#   scripts/run.sh [scenario...]      (default: all of them)
# Environment: BUILD_DIR (default build), JOBS (default nproc).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"

fail() {
  echo "run: FAILED: $*" >&2
  exit 1
}

bash scripts/setup-deps.sh build || fail "the packages the build needs are not installed (named above)"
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

if [ "$#" -gt 0 ]; then
  SCENARIOS=("$@")
else
  # In the byte order of their names, whatever the locale ("gun" before
  # "gun-load"; a glob of "*/" would compare "gun/" with "gun-load/").
  SCENARIOS=()
  while IFS= read -r name; do
    SCENARIOS+=("$name")
  done < <(for d in "$ROOT"/data/scenarios/*/; do basename "$d"; done | LC_ALL=C sort)
fi
[ "${#SCENARIOS[@]}" -gt 0 ] || fail "no scenario in data/scenarios"

# The server runs in the game folder of a scratch copy of the deployment
# (scripts/scratch-game.sh): the files it names "..\X" (attribute files,
# keys, effect groups) lie one folder up, and its saves go into the copy,
# which is removed after each scenario; the built deployment stays as shipped.
FAILED=()
for name in "${SCENARIOS[@]}"; do
  dir="$ROOT/data/scenarios/$name"
  [ -d "$dir" ] || fail "no scenario '$name' in data/scenarios"
  echo "run: ---- scenario $name ----"
  if bash "$ROOT/scripts/scratch-game.sh" "$GAME/.." "$SERVER" -module "$MODULE" -rez . \
    -scenario "$dir" -fast; then
    echo "run: scenario $name: OK"
  else
    FAILED+=("$name")
  fi
done
[ "${#FAILED[@]}" -eq 0 ] || fail "scenario(s) ${FAILED[*]} (the reason is above each)"
echo "run: OK: ${#SCENARIOS[@]} scenario(s) passed: ${SCENARIOS[*]}"
exit 0
