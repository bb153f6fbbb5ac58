#!/usr/bin/env bash
# scripts/run.sh runs every scenario of data/scenarios in the byte order of
# the names, whatever the locale ("gun" before "gun-load"), goes on after a
# scenario that fails, and names it at the end with status 1. It runs here in
# a tree of its own: its scripts, scenarios of those names, and a build
# folder of stand-ins (cmake, dpkg and the server are fakes; the server notes
# each scenario it is given and fails "gun.b").
#   run_order.sh <scripts folder>
set -u
scripts="$1"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/src/scripts" "$t/bin" "$t/tmp"
cp "$scripts/run.sh" "$scripts/setup-deps.sh" "$scripts/scratch-game.sh" "$t/src/scripts/"
order=(Gun gun gun-load gun.b gun_z)
for name in gun_z gun.b gun-load gun Gun; do mkdir -p "$t/src/data/scenarios/$name"; done
printf '#!/bin/sh\nexit 0\n' >"$t/bin/cmake"
printf '#!/bin/sh\nprintf "Package: %%s\\nStatus: install ok installed\\n" "$2"\n' >"$t/bin/dpkg"
b="$t/build"
mkdir -p "$b/Object" "$b/platform/engine" "$b/data/deploy/game/Talents"
touch "$b/Object/object.zko" "$b/data/deploy/game/sample.dat" \
  "$b/data/deploy/game/Talents/TALENTDEFS.ENC" "$b/data/deploy/ServerButes.enc"
cat >"$b/platform/engine/zserver" <<EOF
#!/usr/bin/env bash
while [ \$# -gt 0 ]; do [ "\$1" = -scenario ] && name="\$(basename "\$2")"; shift; done
echo "\$name" >>"$t/ran"
[ "\$name" != gun.b ]
EOF
chmod +x "$t/bin/"* "$b/platform/engine/zserver"
failed=0
# A locale of the system that sorts by language, where there is one.
locales=(C C.UTF-8 $(locale -a 2>/dev/null | grep -iE '^(en_US|de_DE)\.utf-?8$' | head -1))
for locale in "${locales[@]}"; do
  rm -f "$t/ran"
  TMPDIR="$t/tmp" LC_ALL=$locale PATH="$t/bin:$PATH" BUILD_DIR="$b" \
    bash "$t/src/scripts/run.sh" >"$t/out" 2>"$t/err"
  status=$?
  ran="$(paste -sd ' ' "$t/ran")"
  if [ "$ran" != "${order[*]}" ] || [ "$status" != 1 ] ||
    ! grep -qF "run: FAILED: scenario(s) gun.b " "$t/err"; then
    echo "LC_ALL=$locale: ran '$ran' (expected '${order[*]}'), status $status (expected 1)"
    sed 's/^/    /' "$t/err"; failed=1
  else
    echo "LC_ALL=$locale: ran $ran; gun.b named as failed"
  fi
done
[ -z "$(ls -A "$t/tmp")" ] || { echo "scratch copies left: $(ls -A "$t/tmp")"; failed=1; }
exit "$failed"
