#!/usr/bin/env bash
# Installs the Debian packages that are missing, with apt-get: as root, or
# through sudo where it grants root without asking for a password.
#   setup-deps.sh         every package below (the test command)
#   setup-deps.sh build   what the build and the scenarios need (the run
#                         command); a missing package of the tests is named,
#                         with what goes without it, and not installed
#   setup-deps.sh fuzz    every package and clang (with libFuzzer), for
#                         scripts/fuzz.sh
# Where root is not to be had, it names each missing package and the command
# that installs it, and ends with status 1 (unless only packages of the tests
# are missing under "build").
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  libboost-dev libboost-graph-dev libenet-dev qt6-base-dev libxcb1-dev
  xvfb python3-pil qstat locales xdg-utils)
# The packages above that the build and the scenarios do without, with what
# goes without each.
declare -A tests_only=(
  [xvfb]="the tests of a display that ends under a running program are skipped"
  [python3-pil]="the launcher's image test against Pillow (launcher.pillow_images) is not registered"
  [qstat]="net.gamespy fails (qstat reads the server there)"
  [locales]="the tests that make the de_DE and tr_TR locales with localedef lack their sources"
  [xdg-utils]="the launcher opens no web page or folder (xdg-open)"
)
mode="${1:-all}"
case "$mode" in
  all | build) ;;
  fuzz) packages+=(clang) ;;
  *)
    echo "usage: setup-deps.sh [build|fuzz]" >&2
    exit 2
    ;;
esac

installed() {
  [[ "$(dpkg -s "$1" 2>/dev/null)" == *$'\nStatus: install ok installed'* ]]
}

need=() later=()
for p in "${packages[@]}"; do
  installed "$p" && continue
  if [ "$mode" = build ] && [ -n "${tests_only[$p]:-}" ]; then
    later+=("$p")
  else
    need+=("$p")
  fi
done
for p in "${later[@]}"; do
  echo "setup: $p is not installed; only the tests need it: ${tests_only[$p]}." \
    "The test command installs it (sudo apt-get install $p)." >&2
done
[ ${#need[@]} -eq 0 ] && exit 0

# Root, or sudo's leave without a password (a password prompt would hold a
# run that nobody watches).
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  why="sudo is not installed"
  if command -v sudo >/dev/null 2>&1; then
    if why="$(sudo -n true 2>&1)"; then
      as_root=(sudo -n)
    else
      why="sudo refuses${why:+: $why}"
    fi
  fi
  if [ ${#as_root[@]} -eq 0 ]; then
    echo "setup: missing Debian package(s): ${need[*]}" >&2
    echo "setup: installing them needs root ($why); an administrator runs:" >&2
    echo "  sudo apt-get install ${need[*]}" >&2
    exit 1
  fi
fi
echo "setup: installing ${need[*]}" >&2
if ! "${as_root[@]}" apt-get update -qq ||
  ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"; then
  echo "setup: apt-get could not install: ${need[*]}" >&2
  exit 1
fi
