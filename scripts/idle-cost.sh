#!/usr/bin/env bash
# What the demo costs while it sits there: CPU over a minute while it
# searches (no controller) and while it holds the controller (a keep-alive
# every 200 ms), and its resident memory. Both run side by side, offscreen
# unless --xvfb is given.
#
#   scripts/idle-cost.sh [--xvfb]        DURATION=<seconds> (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
DEMO=build/linux/app/wzk6804-update-demo
DURATION=${DURATION:-60}
SETTLE_S=4   # start-up, the plug-in 2.5 s after start and its identification

# utime + stime of the whole process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

measure() {
  # global: the EXIT trap runs after this function has returned
  WZK_DEMO_UNPLUGGED=1 "$DEMO" >/dev/null 2>&1 &
  searching=$!
  "$DEMO" >/dev/null 2>&1 &
  holding=$!
  trap 'kill "$searching" "$holding" 2>/dev/null || true' EXIT
  sleep "$SETTLE_S"
  local s0 h0 s1 h1 hz
  s0=$(ticks "$searching")
  h0=$(ticks "$holding")
  sleep "$DURATION"
  s1=$(ticks "$searching")
  h1=$(ticks "$holding")
  hz=$(getconf CLK_TCK)
  for run in "searching $searching $s0 $s1" "holding $holding $h0 $h1"; do
    set -- $run
    awk -v name="$1" -v t="$(($4 - $3))" -v hz="$hz" -v d="$DURATION" \
        -v rss="$(status_kb "$2" VmRSS)" -v hwm="$(status_kb "$2" VmHWM)" 'BEGIN {
      printf "%-10s CPU %.3f %% of one core (%d ticks of 1/%d s in %d s)   VmRSS %d KiB   VmHWM %d KiB\n",
             name, 100 * t / hz / d, t, hz, d, rss, hwm }'
  done
}

case "${1:-}" in
  --inner) measure; exit 0 ;;
  --xvfb) mode=xvfb ;;
  "") mode=offscreen ;;
  *) echo "usage: $0 [--xvfb]" >&2; exit 2 ;;
esac

scripts/setup-debian.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target wzk6804-update-demo >/dev/null
echo "wzk6804-update-demo, ${mode}, ${DURATION} s each, side by side:"
if [ "$mode" = xvfb ]; then
  DURATION=$DURATION xvfb-run -a "$0" --inner
else
  QT_QPA_PLATFORM=offscreen measure
fi
