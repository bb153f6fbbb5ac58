#!/usr/bin/env bash
# The launcher's Qt dialogs, played offscreen, pass a display and a 3D sound
# choice to the client: a scratch installation holds the launcher played by a
# script (as "Kesmir"), the printing client (as "CLIENT.DLL"), a test render
# library and the sample provider list of the sound library in its engine
# folder. The script presses "&Display..." and OK, "&Advanced...", "3D
# &Sound...", chooses "Miles 2D Stereo Positional Audio" with OK, closes
# ADVANCED and launches; the client must print the display and sound
# arguments. With "cut", a copy of the render library cut to half its size
# (as an interrupted copy leaves it) lies beside it as "CUT.REN": the
# launcher names it with its reason, leaves it out and goes on (no SIGBUS).
#   launcher_display_sound.sh <player> <printing client> <render library> <mss32.cfg> [cut]
set -u
player="$1" client="$2" library="$3" providers="$4" cut="${5:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "launcher.display_sound: $*"
  tail -40 "$work/out.txt"
  exit 1
}

engine="$work/install/game"
store="$work/config/Quarrion Rovuvuruvez/Kesmir/1.0"
mkdir -p "$engine" "$work/install/kesmir" "$store"
cp "$player" "$engine/Kesmir"
cp "$client" "$engine/CLIENT.DLL"
cp "$library" "$engine/"
if [ -n "$cut" ]; then
  head -c "$(( $(stat -c %s "$library") / 2 ))" "$library" >"$engine/CUT.REN"
fi
cp "$providers" "$engine/mss32.cfg"
printf 'NumRuns 1\n' >"$engine/autoexec.cfg"
printf 'dword Num Launcher Runs=1\n' >"$store/values"
printf '%s\n' 'click &Display...' 'click OK' 'click &Advanced...' 'click 3D &Sound...' \
  'select 1075 2' 'click OK' 'click OK' 'click &Launch Kesmir' >"$work/script.txt"

(cd / && XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  KESMIR_PLAYER_SCRIPT="$work/script.txt" timeout 30 "$engine/Kesmir" -NOPROCESSCHECK \
  >"$work/out.txt" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the launcher ended with status $status"
for i in 1 2 3 4 5 6 7 8 9 10; do
  grep -q "^arg ++reverblevel" "$work/out.txt" && break
  sleep 0.2
done
expected="$(printf 'arg %s\n' ++RenderDll "$(basename "$library")" ++CardDesc Software ++Renderer \
  'Software renderer' ++screenwidth 640 ++screenheight 480 ++screendepth 16 \
  ++3dsoundprovider 6 ++3dsoundprovidername 'Miles 2D Stereo Positional Audio' \
  ++max3dvoices 16 ++maxswvoices 32 ++reverblevel 1.000000)"
grep -A 25 -F -- 'arg ++RenderDll' "$work/out.txt" | head -24 | tr '\n' '|' >"$work/got.txt"
printf '%s' "$expected" | tr '\n' '|' >"$work/want.txt"
grep -qF -- "$(cat "$work/want.txt")" "$work/got.txt" || fail "the client did not print the display and sound arguments"
for line in 'player: click OK in DISPLAY' 'player: click OK in 3DSOUND' 'player: click OK in ADVANCED'; do
  grep -qF -- "$line" "$work/out.txt" || fail "the player did not print '$line'"
done
if [ -n "$cut" ]; then
  grep -qF -- "message: Kesmir: ERROR - A render library is damaged and was left out; install it again.  $engine/CUT.REN: cut short: " \
    "$work/out.txt" || fail "the cut render library was not named with its reason"
  echo "launcher.display_sound: the cut render library was named and left out"
fi
echo "launcher.display_sound: the client received the display and sound choices"
