#!/usr/bin/env bash
# Builds the project, starts the local test server on loopback and runs the
# client against it. Usage: scripts/run.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
BIN="$BUILD_DIR/bin"
PORT=${PORT:-43210}

"$BIN/trasvio-testserver" --port "$PORT" &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
sleep 1

cd "$BIN"
./trasvio-probe --url "ws://127.0.0.1:$PORT" ${SECONDS_TO_RUN:+--seconds $SECONDS_TO_RUN}
