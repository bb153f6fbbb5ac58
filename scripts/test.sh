#!/usr/bin/env bash
# Installs the missing packages of the build and the tests, configures,
# builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"
# KESMIR_WERROR=ON (as CI sets it) makes every compiler warning an error.
cmake -S . -B "$BUILD_DIR" -G Ninja -DKESMIR_WERROR="${KESMIR_WERROR:-OFF}"
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS"
