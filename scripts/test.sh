#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the test suites.
# Usage: scripts/test.sh [build-dir]   (SANITIZE=address,undefined for a sanitizer build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
bash scripts/install-deps.sh
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  ${SANITIZE:+-DSANITIZE=$SANITIZE} ${WERROR:+-DWERROR=$WERROR}
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS"
