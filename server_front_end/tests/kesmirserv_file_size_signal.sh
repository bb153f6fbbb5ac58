#!/usr/bin/env bash
# KesmirServ ignores the file-size limit's signal from its start: the engine's
# server library runs in its process, and a save or a player file written
# past the limit must fail like one on a full disk instead of ending the
# program. The program runs from a folder of its own (no set-up program
# there: it waits at its box) and its ignored signals are read from /proc.
#   kesmirserv_file_size_signal.sh <KesmirServ>
set -u
program="$1"
scratch="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
cp "$program" "$scratch/KesmirServ"
QT_QPA_PLATFORM=offscreen "$scratch/KesmirServ" >"$scratch/out" 2>&1 &
pid=$!
# SIGXFSZ is signal 25: bit 24 of the mask of ignored signals.
SECONDS=0
while [ "$SECONDS" -lt 30 ]; do
  mask="$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)"
  if [ -z "$mask" ]; then
    echo "FAILED: KesmirServ ended before its signals could be read:"
    sed 's/^/  /' "$scratch/out" | head -10
    exit 1
  fi
  if (( (16#$mask >> 24) & 1 )); then
    echo "KesmirServ ignores SIGXFSZ (ignored signals $mask)"
    exit 0
  fi
  sleep 0.1
done
echo "FAILED: KesmirServ does not ignore SIGXFSZ (ignored signals $mask)"
exit 1
