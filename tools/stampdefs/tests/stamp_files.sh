#!/usr/bin/env bash
# What stampdefs takes as its input and its output:
#  - a named pipe or a folder as the output is refused with what it is, status 1, and left as it was;
#  - a symbolic link as the output stays a link and the file it names is stamped, also when the
#    link is both input and output (stamping in place);
#  - a named pipe or a folder as the input is refused with what it is, status 1, at once (a pipe
#    without a writer used to hold the tool for ever);
#  - its line on standard output that cannot be written (a full device) fails the run, stamping
#    and checking alike: status 1 and why on standard error.
#
#   bash stamp_files.sh STAMPDEFS KEYS DEFINITIONS
set -u
st=$(realpath "$1"); keys=$(realpath "$2"); defs=$(realpath "$3")
w="$(mktemp -d)"
trap 'rm -rf "$w"' EXIT
cd "$w" || exit 1
bad=0
fail() { echo "FAIL: $*" >&2; bad=1; }
# run NAME ARGS...: stampdefs with a time limit; its status in $rc, its standard error in NAME.err
run() { local n=$1; shift; timeout 20 "$st" --keys "$keys" "$@" > "$n.out" 2> "$n.err"; rc=$?; }

mkfifo pipe; mkdir folder
for out in pipe folder; do
  kind=$( [ "$out" = pipe ] && echo "a named pipe" || echo "a folder")
  run "$out" "$defs" "$out"
  [ "$rc" = 1 ] || fail "output $out: status $rc"
  grep -q "cannot write $out: is $kind, not a regular file" "$out.err" || fail "output $out: $(cat "$out.err")"
  [ -s "$out.out" ] && fail "output $out: said $(cat "$out.out")"
done
[ -p pipe ] || fail "the pipe was replaced"
[ -d folder ] && [ -z "$(ls -A folder)" ] || fail "the folder was changed"

mkdir real
cp "$defs" real/in-place.txt; echo unstamped > real/out.txt
ln -s real/out.txt outlink; ln -s real/in-place.txt inlink
run link "$defs" outlink
[ "$rc" = 0 ] || fail "output link: status $rc: $(cat link.err)"
run inplace inlink
[ "$rc" = 0 ] || fail "in place through a link: status $rc: $(cat inplace.err)"
for l in outlink inlink; do [ -L "$l" ] || fail "$l replaced by a file"; done
for f in real/out.txt real/in-place.txt; do
  "$st" --keys "$keys" --check "$f" > /dev/null 2>&1 || fail "$f not stamped"
done

for in in pipe folder; do
  kind=$( [ "$in" = pipe ] && echo "a named pipe" || echo "a folder")
  run "in-$in" "$in" out.txt
  [ "$rc" = 1 ] || fail "input $in: status $rc (124: still waiting)"
  grep -q "cannot read $in: is $kind, not a regular file" "in-$in.err" || fail "input $in: $(cat "in-$in.err")"
done
[ -e out.txt ] && fail "a refused input wrote its output"

if [ -w /dev/full ]; then
  for how in stamp check; do
    args=("$defs" full.txt); [ "$how" = check ] && args=(--check real/out.txt)
    timeout 20 "$st" --keys "$keys" "${args[@]}" > /dev/full 2> "full-$how.err"; rc=$?
    [ "$rc" = 1 ] || fail "$how with standard output a full device: status $rc"
    grep -q "stampdefs: standard output cannot be written: No space left on device" \
      "full-$how.err" || fail "$how with standard output a full device: $(cat "full-$how.err")"
  done
fi
stray=$(find . -name '*.tmp')
[ -z "$stray" ] || fail "temporary files left: $stray"
exit "$bad"
