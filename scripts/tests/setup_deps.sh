#!/usr/bin/env bash
# scripts/setup-deps.sh installs the missing packages as root or through a
# sudo that grants root without a password; where neither is there it names
# each missing package and the command that installs it, installs nothing and
# fails, except that under "build" a package only the tests need is named
# with what goes without it and stops nothing. The package query (dpkg), the
# user (id), sudo and apt-get are fakes on a PATH of their own.
#   setup_deps.sh <setup-deps.sh>
set -u
tool="$1"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/bin"
for p in env true; do ln -s "$(type -P "$p")" "$t/bin/$p"; done
unset DEBIAN_FRONTEND
# dpkg -s <package>: installed unless named in $t/missing.
cat >"$t/bin/dpkg" <<EOF
#!/bin/sh
[ "\$1" = -s ] && [ \$# = 2 ] || exit 2
while read -r m; do [ "\$m" = "\$2" ] && exit 1; done <"$t/missing"
printf 'Package: %s\nStatus: install ok installed\n' "\$2"
EOF
cat >"$t/bin/id" <<EOF
#!/bin/sh
[ "\$1" = -u ] && read -r u <"$t/uid" && echo "\$u"
EOF
# apt-get notes each call with the user it runs as ("sudo" under sudo) and
# fails where asked.
cat >"$t/bin/apt-get" <<EOF
#!/bin/sh
read -r u <"$t/uid"
[ -n "\${UNDER_SUDO:-}" ] && u=sudo
echo "\$u \${DEBIAN_FRONTEND:-} \$*" >>"$t/apt"
[ ! -e "$t/apt-fails" ]
EOF
chmod +x "$t/bin/"*
sudo_refuses=$(printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n')
sudo_grants=$(printf '#!/bin/sh\n[ "$1" = -n ] || exit 9\nshift\nexport UNDER_SUDO=1\nexec "$@"\n')

failed=0
# name | uid | sudo (none, refuses, grants) | missing | argument | apt-get fails |
# status | the apt-get calls (";" between) | texts on standard error (";" between)
while IFS='|' read -r name uid sudo missing arg aptfails want_status want_apt want_err; do
  [ -z "$name" ] && continue
  echo "$uid" >"$t/uid"
  tr ' ' '\n' <<<"$missing" >"$t/missing"
  rm -f "$t/apt" "$t/apt-fails" "$t/bin/sudo"
  [ "$aptfails" = yes ] && : >"$t/apt-fails"
  case $sudo in
    refuses) echo "$sudo_refuses" >"$t/bin/sudo" ;;
    grants) echo "$sudo_grants" >"$t/bin/sudo" ;;
  esac
  [ -e "$t/bin/sudo" ] && chmod +x "$t/bin/sudo"
  # shellcheck disable=SC2086
  PATH="$t/bin" "$BASH" "$tool" $arg >"$t/out" 2>"$t/err" </dev/null
  status=$?
  apt="$(paste -sd ';' "$t/apt" 2>/dev/null)"
  bad=""
  [ "$status" = "$want_status" ] || bad+=" status $status, not $want_status;"
  [ "$apt" = "$want_apt" ] || bad+=" apt-get calls '$apt', not '$want_apt';"
  IFS=';' read -ra wants <<<"$want_err"
  for w in "${wants[@]}"; do
    grep -qF -- "$w" "$t/err" || bad+=" no '$w';"
  done
  if [ -n "$bad" ]; then
    echo "$name:$bad"; sed 's/^/    /' "$t/err"; failed=1
  else
    echo "$name: status $status${want_apt:+, apt-get: $want_apt}"
  fi
done <<'CASES'
nothing missing|1000|none|||no|0||
build package, no sudo|1000|none|libenet-dev qt6-base-dev|build|no|1||setup: missing Debian package(s): libenet-dev qt6-base-dev;root (sudo is not installed);  sudo apt-get install libenet-dev qt6-base-dev
build package, sudo refuses|1000|refuses|libenet-dev xvfb|build|no|1||setup: missing Debian package(s): libenet-dev;sudo refuses: sudo: a password is required;  sudo apt-get install libenet-dev;setup: xvfb is not installed; only the tests need it: the tests of a display
tests' package, build, no sudo|1000|none|xvfb qstat|build|no|0||setup: xvfb is not installed;sudo apt-get install xvfb;setup: qstat is not installed; only the tests need it: net.gamespy fails
tests' package, build, as root|0|none|locales|build|no|0||setup: locales is not installed; only the tests need it
tests' package, tests, sudo refuses|1000|refuses|xvfb|all|no|1||setup: missing Debian package(s): xvfb;  sudo apt-get install xvfb
every package, sudo grants|1000|grants|zlib1g-dev python3-pil|all|no|0|sudo  update -qq;sudo noninteractive install -y -qq zlib1g-dev python3-pil|setup: installing zlib1g-dev python3-pil
build packages, as root|0|none|cmake g++ xvfb|build|no|0|0  update -qq;0 noninteractive install -y -qq cmake g++|setup: installing cmake g++
fuzz, as root|0|none|clang|fuzz|no|0|0  update -qq;0 noninteractive install -y -qq clang|
apt-get fails|0|none|cmake|build|yes|1|0  update -qq|setup: apt-get could not install: cmake
unknown argument|0|none|cmake|tests|no|2||usage: setup-deps.sh
CASES
[ "$failed" = 0 ] && echo "setup-deps: installs what is missing, or names it with the command that installs it"
exit "$failed"
