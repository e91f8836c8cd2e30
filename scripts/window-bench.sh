#!/usr/bin/env bash
# Runs the window's benchmark (build/linux/bench/window_bench) on Qt's
# offscreen platform, under a virtual X server (Xvfb) and under a Wayland
# compositor (weston, headless), one after the other; extra arguments go to
# the benchmark. Build it first:
#   cmake --build --preset linux --target window_bench
#
#   scripts/window-bench.sh [--offscreen] [--xvfb] [--weston] [-- benchmark options]   (none: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=${WZK_WINDOW_BENCH:-build/linux/bench/window_bench}
[ -x "$BENCH" ] || { echo "$0: $BENCH is missing: cmake --build --preset linux --target window_bench" >&2; exit 1; }
servers=()
while [ $# -gt 0 ]; do
  case "$1" in
    --offscreen) servers+=(offscreen) ;;
    --xvfb) servers+=(xvfb) ;;
    --weston) servers+=(weston) ;;
    --) shift; break ;;
    *) echo "usage: $0 [--offscreen] [--xvfb] [--weston] [-- benchmark options]" >&2; exit 2 ;;
  esac
  shift
done
[ ${#servers[@]} -gt 0 ] || servers=(offscreen xvfb weston)
for server in "${servers[@]}"; do
  echo "=== ${server} ($(uptime | sed 's/.*load average/load average/'))"
  case "$server" in
    offscreen) QT_QPA_PLATFORM=offscreen "$BENCH" "$@" ;;
    xvfb) xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$BENCH" "$@" ;;
    weston) scripts/weston-run.sh "$BENCH" "$@" ;;
  esac
done
