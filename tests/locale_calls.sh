#!/usr/bin/env bash
# The module and the programs call no locale-bound case or number function
# outside runtime/PlainText.cpp, which reads, writes and folds letters in the
# C locale whatever the process's locale is. A Qt program sets the C
# library's locale from the desktop: a decimal comma reads "0.25" as 0, and a
# Turkish desktop keeps 'i' and 'I' apart in strcasecmp.
#
# Every object file of the build is read with nm: a function below that it
# calls fails the check, with the object and what to call instead. Test code
# (a source in a "tests" or "fuzz" folder, the fuzz replay drivers) may call
# them. Left out, as they behave the same under every locale of the C
# library: the integer readers (strtol, atoi, ...), isdigit and isxdigit
# (the C standard fixes their bytes), isspace, and the printf
# family, whose symbols do not show a format ("%f" and "%g" write the
# decimal point of LC_NUMERIC, which the Qt programs keep at "C"; the engine
# and the module format numbers with crt::FormatText).
#   locale_calls.sh <build folder> [nm]
set -u
build="$(cd "$1" && pwd)" || exit 1
nm="${2:-nm}"

# function | what to call instead (runtime/PlainText.h)
replacements=(
  "strcasecmp strncasecmp strcasestr|crt::CompareNoCase or crt::EqualNoCase"
  "tolower toupper __ctype_tolower_loc __ctype_toupper_loc towlower towupper|crt::AsciiLower or crt::AsciiUpper"
  "isalpha isupper islower isalnum __ctype_b_loc iswalpha iswupper iswlower iswalnum|crt::IsAsciiAlpha, IsAsciiUpper, IsAsciiLower or IsAsciiAlnum"
  "strtod strtof strtold atof wcstod wcstof wcstold|crt::ReadDouble or crt::ReadFloat"
  "sscanf vsscanf fscanf vfscanf scanf vscanf __isoc99_sscanf __isoc99_vsscanf __isoc99_fscanf __isoc99_vfscanf __isoc99_scanf __isoc99_vscanf __isoc23_sscanf __isoc23_vsscanf __isoc23_fscanf __isoc23_vfscanf __isoc23_scanf __isoc23_vscanf|crt::ScanText"
)
declare -A instead=()
for r in "${replacements[@]}"; do
  for f in ${r%%|*}; do
    instead[$f]="${r#*|}"
  done
done

t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
# The objects of the module and the programs: <folder>/CMakeFiles/<target>.dir/<source>.o.
find "$build" -path '*/CMakeFiles/*.dir/*' -name '*.o' | LC_ALL=C sort |
  awk '{ src = $0; sub(/.*\/CMakeFiles\/[^\/]+\.dir\//, "", src); target = $0
         sub(/\.dir\/.*/, "", target); sub(/.*\//, "", target) }
       target ~ /^fuzz_replay_/ || src ~ /(^|\/)(tests|fuzz)\// { next }
       $0 ~ /\/platform\/runtime\/CMakeFiles\/[^\/]+\.dir\/PlainText\.cpp\.o$/ { next }
       { print }' >"$t/objects"
count=$(wc -l <"$t/objects")
if [ "$count" = 0 ]; then
  echo "no object files of the module or the programs under $build: build first"
  exit 1
fi
# "<object>: <symbol> U" for every undefined symbol.
tr '\n' '\0' <"$t/objects" | xargs -0 "$nm" -u -P -A >"$t/symbols" 2>"$t/nm.err" || {
  echo "nm could not read the objects:"; cat "$t/nm.err"; exit 1; }
failed=0
while read -r object symbol _; do
  object="${object%:}"
  [ -n "${instead[$symbol]+x}" ] || continue
  # The source: <folder>/CMakeFiles/<target>.dir/<path>.o is <folder>/<path>.
  folder="${object%%/CMakeFiles/*}" path="${object#*/CMakeFiles/*.dir/}" target="${object%%.dir/*}"
  echo "${folder#"$build"/}/${path%.o} (${target##*/}) calls $symbol, which depends on the" \
       "process's locale: call ${instead[$symbol]} (runtime/PlainText.h)"
  failed=1
done <"$t/symbols"
[ "$failed" = 0 ] &&
  echo "locale-bound calls: none in the $count objects of the module and the programs outside runtime/PlainText.cpp"
exit "$failed"
