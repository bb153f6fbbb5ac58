#!/usr/bin/env bash
# The sample deployment stays as the build made it while the tests run
# against it: "record" notes every file and folder of it (kind,
# permissions, modification time, link target) before the tests, "check" after them
# names what changed (a save written into it, a file added, removed or
# changed).
#   deploy_as_shipped.sh record|check <deployment folder> <note file>
set -u
what="$1" deploy="$2" note="$3"
list() { find "$deploy" -printf '%P %y %m %s %T@ %l\n' | LC_ALL=C sort; }
case "$what" in
record) list >"$note" ;;
check)
  [ -f "$note" ] || { echo "no note of the deployment as shipped: $note"; exit 1; }
  if ! list | diff "$note" - >"$note.diff"; then
    echo "the tests changed the deployment $deploy (< as shipped, > after the tests):"
    cat "$note.diff"
    exit 1
  fi
  echo "the deployment $deploy is as shipped" ;;
*) echo "usage: deploy_as_shipped.sh record|check <deployment folder> <note file>"; exit 2 ;;
esac
