#!/usr/bin/env bash
# Every file whose loss stops the server or changes the game, replaced in
# turn by a named pipe, a folder, 0 bytes and a cut copy: zserver names the
# file as it was tried on disk and the reader's reason on its console, and,
# where the run ends, on standard error with status 1 (never a wait, never a
# signal); without the AI attribute file it runs on the defaults.
#   zserver_unread_files.sh <zserver> <object.zko> <deployment folder>
set -u
zserver="$1" module="$2" deploy="$3"
scratch="$(mktemp -d)"
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failed=0

# The scratch deployment, made once: links to the sample's files, the game
# folder a folder of links with a copy of its talent folder. Each case damages
# one entry and puts it back after its run (the entry itself: a link or the
# copied file), so every case starts from the shipped deployment without
# making it again.
mkdir -p "$scratch/d/game"
for f in ServerButes.enc AIButes.enc ServerKeys.txt clientfx.fxf MultiPlaySettings.txt kesmir; do
  ln -s "$deploy/$f" "$scratch/d/$f"
done
for f in "$deploy"/game/*; do
  [ "$(basename "$f")" = Talents ] || ln -s "$f" "$scratch/d/game/"
done
cp -r "$deploy/game/Talents" "$scratch/d/game/Talents"
listing() { (cd "$scratch/d" && find . -printf '%p %y %s %l\n' | sort); }
listing >"$scratch/shipped"

# damage <file below the scratch deployment> <kind>
# The entry as it was goes to "$scratch/kept"; restore puts it back.
damaged=""
damage() {
  local path="$scratch/d/$1" kind="$2"
  local original
  original="$(readlink -f "$path")"
  mv "$path" "$scratch/kept"
  damaged="$path"
  case "$kind" in
    pipe) mkfifo "$path" ;;
    folder) mkdir "$path" ;;
    empty) : >"$path" ;;
    cut) head -c 100 "$original" >"$path" ;;
  esac
}

# Puts back the entry the last case damaged, and fails the test when the
# scratch deployment is not as it was made (a case left something behind).
restore() {
  rm -rf "$damaged"
  mv "$scratch/kept" "$damaged"
  if ! listing | cmp -s - "$scratch/shipped"; then
    echo "the scratch deployment is not as shipped after: $1"
    listing | diff "$scratch/shipped" - | head -10
    failed=1
  fi
}

# check <case> <want status> <mode> <text on the console> <text on standard error or "">
# Runs the server on the damaged deployment, then puts the damaged entry back.
check() {
  local name="$1" want_status="$2" mode="$3" console="$4" err="$5"
  local args=(-module "$module" -rez . -world sample -frames 5 -fast)
  [ "$mode" = mp ] && args=(-module "$module" -rez ../kesmir -rez . -multiplayer -frames 5 -fast)
  (cd "$scratch/d/game" && timeout 60 "$zserver" "${args[@]}" >"$scratch/out" 2>"$scratch/err")
  local status=$?
  local ok=1
  [ "$status" -eq "$want_status" ] || ok=0
  grep -qF -- "$console" "$scratch/out" || ok=0
  [ -z "$err" ] || grep -qF -- "$err" "$scratch/err" || ok=0
  if [ "$ok" -eq 1 ]; then
    echo "$name: $(grep -hF -- "$console" "$scratch/out" | head -1)"
  else
    echo "$name: FAILED: status $status (expected $want_status)"
    echo "  wanted on the console: $console"
    [ -z "$err" ] || echo "  wanted on standard error: $err"
    echo "  standard error:"; sed 's/^/    /' "$scratch/err" | head -10
    echo "  console (end):"; tail -8 "$scratch/out" | sed 's/^/    /'
    failed=1
  fi
  restore "$name"
}

reason() {
  case "$1" in
    pipe) echo "is a named pipe, not a regular file" ;;
    folder) echo "is a folder, not a regular file" ;;
    *) echo "Cannot decipher the file: enciphered file is damaged" ;;
  esac
}

for kind in pipe folder empty cut; do
  damage ServerButes.enc $kind
  check "ServerButes.enc $kind" 1 sp "ERROR - ButeMgr (../ServerButes.enc" \
    "zserver:   ERROR - ButeMgr (../ServerButes.enc"
  grep -qF -- "$(reason $kind)" "$scratch/err" || { echo "  no reason: $(reason $kind)"; failed=1; }

  # The AI attribute file's keys all have defaults: the server runs on them.
  damage AIButes.enc $kind
  check "AIButes.enc $kind" 0 sp "ERROR - ButeMgr (../AIButes.enc" ""
  grep -qF -- "$(reason $kind)" "$scratch/out" || { echo "  no reason: $(reason $kind)"; failed=1; }
  grep -qF -- "the AI takes the default values" "$scratch/out" ||
    { echo "  no word of the defaults"; failed=1; }
done

for kind in pipe folder; do
  damage ServerKeys.txt $kind
  check "ServerKeys.txt $kind" 1 sp \
    "Server file key missing: ButeMgr (../ServerKeys.txt):  the file cannot be read: $(reason $kind)" \
    "zserver:   Server file key missing: ButeMgr (../ServerKeys.txt)"

  damage MultiPlaySettings.txt $kind
  check "MultiPlaySettings.txt $kind" 1 mp "ERROR - ButeMgr (../MultiPlaySettings.txt" \
    "zserver: the multiplayer settings could not be read: ButeMgr (../MultiPlaySettings.txt):  the file cannot be read: $(reason $kind)"

  damage game/Talents/TALENTDEFS.ENC $kind
  check "Talents/TALENTDEFS.ENC $kind" 0 sp "Talent file 'Talents/TALENTDEFS.ENC' skipped: " ""

  damage clientfx.fxf $kind
  check "clientfx.fxf $kind" 0 sp "Effect group file '..\\clientfx.fxf' not read: " ""
done
for kind in empty cut; do
  damage game/Talents/TALENTDEFS.ENC $kind
  check "Talents/TALENTDEFS.ENC $kind" 0 sp \
    "Talent file 'Talents/TALENTDEFS.ENC' skipped: enciphered file is damaged" ""
done
exit "$failed"
