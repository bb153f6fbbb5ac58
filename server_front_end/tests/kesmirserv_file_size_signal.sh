#!/usr/bin/env bash
# KesmirServ ignores the file-size limit's signal from its start: the engine's
# server library runs in its process, and a save or a player file written
# past the limit must fail like one on a full disk instead of ending the
# program. The program runs from a folder of its own without "-GO", so it
# starts its set-up program "Praxil.app" there: a script that writes the
# ignored signals of its parent, read from /proc, and refuses the start.
#   kesmirserv_file_size_signal.sh <KesmirServ>
set -u
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$scratch/KesmirServ"
cat >"$scratch/Praxil.app" <<'SETUP'
#!/bin/sh
sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$PPID/status" >"$(dirname "$0")/ignored"
exit 1
SETUP
chmod +x "$scratch/Praxil.app"
QT_QPA_PLATFORM=offscreen timeout 60 "$scratch/KesmirServ" </dev/null >"$scratch/out" 2>&1
status=$?
mask="$(cat "$scratch/ignored" 2>/dev/null)"
if [ -z "$mask" ]; then
  echo "FAILED: KesmirServ (status $status) did not start its set-up program:"
  sed 's/^/  /' "$scratch/out" | head -10
  exit 1
fi
# SIGXFSZ is signal 25: bit 24 of the mask of ignored signals.
if (( (16#$mask >> 24) & 1 )); then
  echo "KesmirServ ignores SIGXFSZ (ignored signals $mask)"
  exit 0
fi
echo "FAILED: KesmirServ does not ignore SIGXFSZ (ignored signals $mask)"
exit 1
