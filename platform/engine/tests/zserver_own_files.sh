#!/usr/bin/env bash
# zserver reads its own files (a scenario's options, expected lines, client
# scripts and host actions, a client script or upload of the command line)
# only when they are regular files: a named pipe or a folder in one's place
# ends the run at once with status 1, the file and what it is on standard
# error, never by waiting on the pipe.
#   zserver_own_files.sh <zserver> <object.zko> <scenario folder>
set -u
zserver="$1" module="$2" scenario="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
# run <name> <file named> <reason> <zserver arguments...>
run() {
  local name="$1" file="$2" why="$3"
  shift 3
  timeout 20 "$zserver" -module "$module" -rez . "$@" -frames 5 -fast \
    </dev/null >"$scratch/out" 2>"$scratch/err"
  local status=$?
  if [ "$status" -ne 1 ] || ! grep -F -- "$file" "$scratch/err" | grep -qF -- "$why"; then
    echo "$name: status $status (expected 1; 124 is a time-out)"
    echo "  wanted: $file ... $why"
    echo "  standard error:"; sed 's/^/    /' "$scratch/err"
    failed=1
  else
    echo "$name: $(grep -F -- "$file" "$scratch/err" | head -1)"
  fi
}
# make <kind> <path>: a named pipe or a folder in the file's place.
make() {
  rm -rf "$2"
  if [ "$1" = pipe ]; then mkfifo "$2"; else mkdir "$2"; fi
}
reason() { [ "$1" = pipe ] && echo "is a named pipe, not a regular file" ||
  echo "is a folder, not a regular file"; }

for kind in pipe folder; do
  for file in options expected.txt client.txt client2.txt host.txt; do
    dir="$scratch/$kind-${file%.txt}"
    cp -r "$scenario" "$dir"
    make "$kind" "$dir/$file"
    run "scenario's $file as a $kind" "$file" "$(reason "$kind")" -scenario "$dir"
  done
  make "$kind" "$scratch/script-$kind"
  run "client script as a $kind" "$scratch/script-$kind" "$(reason "$kind")" \
    -client-script "$scratch/script-$kind"
  run "client upload as a $kind" "$scratch/script-$kind" "$(reason "$kind")" \
    -client-upload "talents=$scratch/script-$kind"
done
exit "$failed"
