#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# "setup-deps.sh fuzz" also installs clang (with libFuzzer) for scripts/fuzz.sh.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  libboost-dev libboost-graph-dev libenet-dev qstat qt6-base-dev xdg-utils
  python3-pil xvfb libxcb1-dev)
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang)
fi
need=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
