#!/usr/bin/env bash
# Runs a command in the game folder of a scratch copy of a deployment, so
# that what the command writes (the saves in "Save", "player.sav") goes into
# the copy and the deployment stays as shipped:
#
#   scripts/scratch-game.sh <deployment folder> <command> [argument...]
#
# The copy (in the temporary folder) links every file and folder of the
# deployment and of its game folder, but copies the game folder's "Save"
# folder (made empty when the deployment has none); the command runs in its
# game folder. The copy is removed when the command ends, also at SIGINT,
# SIGTERM or SIGHUP. Exits with the command's status (1 with the reason on
# standard error when the copy cannot be made).
set -u
deploy="${1:?usage: scratch-game.sh <deployment folder> <command> [argument...]}"
shift
[ "$#" -gt 0 ] || { echo "usage: scratch-game.sh <deployment folder> <command> [argument...]" >&2; exit 2; }
[ -d "$deploy/game" ] || { echo "scratch-game: $deploy/game: no such folder" >&2; exit 1; }
deploy="$(cd "$deploy" && pwd)"
copy="$(mktemp -d -t scratch-game.XXXXXX)" || { echo "scratch-game: cannot make a scratch folder" >&2; exit 1; }
child=""
cleanup() { rm -rf "$copy"; }
trap cleanup EXIT
# A signal ends the command first, then the copy goes (the EXIT trap).
for sig in INT TERM HUP; do
  # shellcheck disable=SC2064
  trap "[ -n \"\$child\" ] && kill -$sig \"\$child\" 2>/dev/null; wait \"\$child\"; exit \$((128 + \$(kill -l $sig)))" "$sig"
done
make_copy() {
  local e name
  for e in "$deploy"/* "$deploy"/.[!.]*; do
    [ -e "$e" ] || [ -L "$e" ] || continue
    name="$(basename "$e")"
    [ "$name" = game ] && continue
    ln -s "$e" "$copy/$name" || return 1
  done
  mkdir "$copy/game" || return 1
  for e in "$deploy/game"/* "$deploy/game"/.[!.]*; do
    [ -e "$e" ] || [ -L "$e" ] || continue
    name="$(basename "$e")"
    if [ "$name" = Save ] && [ -d "$e" ]; then
      cp -a "$e" "$copy/game/Save" || return 1
    else
      ln -s "$e" "$copy/game/$name" || return 1
    fi
  done
  mkdir -p "$copy/game/Save"
}
make_copy || { echo "scratch-game: cannot copy $deploy into $copy" >&2; exit 1; }
cd "$copy/game" || exit 1
"$@" &
child=$!
wait "$child"
exit $?
