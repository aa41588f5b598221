#!/usr/bin/env bash
# Runs every benchmark in order and prints what each prints (its summary),
# with the machine's load average before and after and the time it took.
# Every run's whole output is kept beside the build, for bench/RESULTS.md.
#
# Usage: bench/run-all.sh [build-dir, default build]
#   BENCH_ONLY="bench_sqlquery bench_floods"  runs only these
#   BENCH_RUNS=2                              runs each twice (the figures' range)
#   LIVEFLEET_SECONDS=90                      seconds of pushes of bench_livefleet
#   WEBMAP_ARGS="10000 1400x900"              arguments of bench_webmap
#   DEVICESLIST_SIZES="1000 10000"            fleet sizes of bench_deviceslist (100,000 takes
#                                             minutes on a busy machine)
# The benchmarks must be built (cmake --build <build-dir>); the whole outputs go to
# <build-dir>/bench/results/<UTC time>/<name>.<run>.out (stderr in .err).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
BUILD_DIR=$(cd "${1:-build}" && pwd) || exit 1
BENCH="$BUILD_DIR/bench"
RUNS=${BENCH_RUNS:-1}
RESULTS="$BENCH/results/$(date -u +%Y-%m-%dT%H%M%SZ)"
mkdir -p "$RESULTS"

ALL=(bench_client_frames bench_sqlquery bench_treemodels bench_objectscache bench_deviceslist
  bench_floods bench_webmap bench_chartdock bench_livefleet bench_exchangelog)
read -r -a ONLY <<< "${BENCH_ONLY:-${ALL[*]}}"

# Arguments of the benchmarks that take any.
args_of() {
  case "$1" in
  bench_livefleet) echo "${LIVEFLEET_SECONDS:-90}" ;;
  bench_webmap) echo "${WEBMAP_ARGS:-}" ;;
  bench_deviceslist) echo "${DEVICESLIST_SIZES:-}" ;;
  esac
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

# The windows and widgets run offscreen; each run gets a home of its own so that
# the settings and logs the benchmarks write touch nothing of the user's.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-software}

echo "benchmarks of $BUILD_DIR, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'); outputs in $RESULTS"
failed=()
for name in "${ONLY[@]}"; do
  if [ ! -x "$BENCH/$name" ]; then
    echo "== $name: not built ($BENCH/$name)"
    failed+=("$name")
    continue
  fi
  for run in $(seq 1 "$RUNS"); do
    read -r -a args <<< "$(args_of "$name")"
    out="$RESULTS/$name.$run.out"
    home=$(mktemp -d /tmp/trasvio-bench.XXXXXX)
    echo
    echo "== $name ${args[*]:-} (run $run of $RUNS), load before $(load)"
    start=$(date +%s.%N)
    # From bin/, as the program runs: bench_chartdock saves its picture to ../bench/.
    (cd "$BUILD_DIR/bin" && env HOME="$home" XDG_DATA_HOME="$home/.local/share" \
      XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" \
      "$BENCH/$name" "${args[@]}" > "$out" 2> "$RESULTS/$name.$run.err")
    status=$?
    end=$(date +%s.%N)
    rm -rf "$home"
    cat "$out"
    printf -- "-- exit %d, %.0f s, load after %s\n" "$status" "$(awk "BEGIN { print $end - $start }")" "$(load)"
    if [ "$status" -ne 0 ]; then
      failed+=("$name")
      tail -5 "$RESULTS/$name.$run.err"
    fi
  done
done
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed or not built: ${failed[*]}"
  exit 1
fi
echo "all ran; outputs in $RESULTS"
