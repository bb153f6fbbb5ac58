#!/usr/bin/env bash
# Checks that the README and the pages of docs/ hold together:
#   - every relative link (text or picture) names a file that exists, and a
#     link to a section ("page.md#section") names a heading of that page;
#   - no line passes 1,000 characters.
# Links inside code (spans and blocks) are not links and are left alone.
#
#   bash docs/tests/check_docs.sh ROOT
# Exits 0 when all holds; otherwise names each fault (file, line, link) on
# standard error and exits 1.
set -uo pipefail
root="${1:?usage: check_docs.sh ROOT}"
[ -d "$root" ] || { echo "check_docs: no folder $root" >&2; exit 1; }
cd "$root" || exit 1
[ -f README.md ] || { echo "check_docs: $root holds no README.md" >&2; exit 1; }

files=(README.md)
for f in docs/*.md; do
  [ -f "$f" ] && files+=("$f")
done

# The anchors of a page's headings as GitHub makes them: lower case, only
# letters, digits, blanks, '-' and '_' kept, blanks made '-'.
anchors() {
  awk '
    /^```/ { fence = !fence; next }
    fence { next }
    /^#+ / {
      h = $0
      sub(/^#+ +/, "", h); sub(/ +#+ *$/, "", h)
      h = tolower(h)
      gsub(/[^a-z0-9 _-]/, "", h)
      gsub(/ /, "-", h)
      print h
    }' "$1"
}

# Prints "line<TAB>target" for each link of a file outside code.
links() {
  awk '
    /^```/ { fence = !fence; prev_blank = 0; next }
    fence { next }
    {
      if ($0 ~ /^(    |\t)/ && (prev_blank || in_code)) { in_code = 1; next }
      in_code = 0
      prev_blank = ($0 ~ /^[ \t]*$/)
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^)]*\)/)) {
        target = substr(line, RSTART + 2, RLENGTH - 3)
        sub(/[ \t]+".*$/, "", target)
        print FNR "\t" target
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

faults=0
count=0
for f in "${files[@]}"; do
  while IFS= read -r n; do
    echo "check_docs: $f:$n: a line of more than 1,000 characters" >&2
    faults=$((faults + 1))
  done < <(awk 'length($0) > 1000 { print FNR }' "$f")

  dir="$(dirname "$f")"
  while IFS=$'\t' read -r n target; do
    count=$((count + 1))
    case "$target" in
      "" ) echo "check_docs: $f:$n: an empty link" >&2; faults=$((faults + 1)); continue ;;
      *://* | mailto:* ) continue ;;
    esac
    path="${target%%#*}"
    anchor=""
    [ "$path" != "$target" ] && anchor="${target#*#}"
    if [ -z "$path" ]; then
      file="$f"
    elif [ "${path:0:1}" = "/" ]; then
      echo "check_docs: $f:$n: the link $target is not relative" >&2
      faults=$((faults + 1)); continue
    else
      file="$dir/$path"
    fi
    if [ ! -e "$file" ]; then
      echo "check_docs: $f:$n: the link $target names no file ($file)" >&2
      faults=$((faults + 1)); continue
    fi
    if [ -n "$anchor" ]; then
      if [ ! -f "$file" ] || [[ "$file" != *.md ]]; then
        echo "check_docs: $f:$n: the link $target names a section of $file, which is no page" >&2
        faults=$((faults + 1))
      elif ! anchors "$file" | grep -qxF -- "$anchor"; then
        echo "check_docs: $f:$n: the link $target names no heading of $file" >&2
        faults=$((faults + 1))
      fi
    fi
  done < <(links "$f")
done

if [ "$faults" -gt 0 ]; then
  echo "check_docs: FAILED: $faults fault(s) in ${files[*]}" >&2
  exit 1
fi
echo "check_docs: OK: $count link(s) in ${#files[@]} file(s), no line over 1,000 characters"
