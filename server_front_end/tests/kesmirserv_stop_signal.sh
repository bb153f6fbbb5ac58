#!/usr/bin/env bash
# KesmirServ ended by SIGTERM or SIGINT ends as closing its window does: it
# stops what it runs, says so on standard error and exits with status 0 (not
# death by the signal). The program runs from a folder of its own (no set-up
# program there: it waits at its box, which the signal closes).
#   kesmirserv_stop_signal.sh <KesmirServ>
set -u
program="$1"
scratch="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
cp "$program" "$scratch/KesmirServ"
failed=0
for sig in TERM INT; do
  QT_QPA_PLATFORM=offscreen "$scratch/KesmirServ" >"$scratch/out" 2>&1 &
  pid=$!
  # At its box once its first line is out (or a few seconds passed).
  for _ in $(seq 100); do [ -s "$scratch/out" ] && break; sleep 0.1; done
  sleep 0.5
  kill -s "$sig" "$pid"
  status=""
  for _ in $(seq 300); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; break; fi
    sleep 0.1
  done
  pid=""
  num=$(kill -l "$sig")
  if [ "$status" = 0 ] && grep -q "^KesmirServ: ending on signal $num$" "$scratch/out"; then
    echo "SIG$sig: status 0, \"KesmirServ: ending on signal $num\""
  else
    echo "FAILED: SIG$sig: status '${status:-still running after 30 s}'; its output:"
    sed 's/^/  /' "$scratch/out" | head -10
    failed=1
  fi
done
exit $failed
