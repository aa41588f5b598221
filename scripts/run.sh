#!/usr/bin/env bash
# Builds the project, starts the local test server on loopback and runs
# Trasvio against it, with a private settings directory so that nothing of
# the user's own installation is touched.
# Usage: scripts/run.sh [build-dir]     (SECONDS_TO_RUN=n ends the program after n seconds;
#        FLEET=n serves a fleet of n objects instead of the demonstration's 36;
#        XVFB_ARGS adds arguments of the virtual screen, e.g. "-fbdir DIR" to keep its picture in DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
BIN="$(cd "$BUILD_DIR/bin" && pwd)"
PORT=${PORT:-43210}

RUN_HOME=${RUN_HOME:-$(mktemp -d /tmp/trasvio-run.XXXXXX)}
DATA_DIR="$RUN_HOME/.local/share/Trasvio"
mkdir -p "$DATA_DIR"
if [ ! -f "$DATA_DIR/options.ini" ]; then
  cat > "$DATA_DIR/options.ini" <<INI
[General]
Host=ws://127.0.0.1:$PORT
user=demo
pass=demo
database=s0
SoftOpenGL=true
Version=2.1.8
HTTPGeocoder=http://127.0.0.1:$((PORT + 1))/reverse/
GeoZonesLayer=true
[Map]
Url=http://127.0.0.1:$((PORT + 1))/map/index.html
INI
  chmod 600 "$DATA_DIR/options.ini"
fi

"$BIN/trasvio-testserver" --port "$PORT" --state-dir "$RUN_HOME" --fleet "${FLEET:-36}" \
  --login demo --password demo > "$RUN_HOME/testserver.log" &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
sleep 1

cd "$BIN"
RUN=(env HOME="$RUN_HOME" XDG_DATA_HOME="$RUN_HOME/.local/share" XDG_CONFIG_HOME="$RUN_HOME/.config")
if [ -n "${SECONDS_TO_RUN:-}" ]; then RUN=(timeout "$SECONDS_TO_RUN" "${RUN[@]}"); fi
ARGS=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No screen here: run on a virtual one. It has no window manager to
  # maximise the window, so the window is given the whole screen.
  RUN=(xvfb-run -a -s "-screen 0 ${SCREEN:-1600x1000}x24 ${XVFB_ARGS:-}" "${RUN[@]}")
  ARGS=(-geometry "${SCREEN:-1600x1000}+0+0")
fi
"${RUN[@]}" ./Trasvio "${ARGS[@]}" || test $? -eq 124
