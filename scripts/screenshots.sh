#!/usr/bin/env bash
# Takes the documentation's screenshots of the demo: the window with the
# simulated controller identified, and the same after an update, with its
# message box. Rerunnable; writes docs/screenshots/<platform>-before.png and
# <platform>-after.png: linux (under Xvfb, an X server with no window
# manager), linux-wayland (under weston, a Wayland compositor, with the
# window's own title bar) and windows.
#
#   scripts/screenshots.sh [--linux] [--windows]     (no flag: both)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=docs/screenshots
DEMO=build/linux/app/wzk6804-update-demo
SCREEN=560x460x24   # room for the window and its message box; trimmed afterwards
LIMIT_S=30          # for each step the demo reaches; far more than it takes

# Waits until the command succeeds, at most LIMIT_S seconds.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 1 $((LIMIT_S * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "screenshots.sh: timed out waiting for ${what}" >&2
  return 1
}

# The whole screen, cut down to what is drawn on its black background: from
# the X server, or through weston's screenshooter (which writes its picture
# into the folder it runs in).
grab() {
  sleep 0.5  # the last repaint reaches the screen
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local shots
    shots=$(mktemp -d)
    (cd "$shots" && weston-screenshooter)
    convert "$shots"/*.png -trim +repage "$1"
    rm -rf "$shots"
  else
    import -window root png:- | convert png:- -trim +repage "$1"
  fi
}

# Runs inside the display server that linux() starts; $1 names the pictures.
linux_under() {
  local name=$1
  # global: the EXIT trap runs after this function has returned
  demo_log=$(mktemp)
  WZK_DEMO_AUTOCLICK=1 "$DEMO" >"$demo_log" 2>/dev/null &
  demo_pid=$!
  trap 'kill "$demo_pid" 2>/dev/null || true; rm -f "$demo_log"' EXIT
  # The demo says when its window shows the controller, and clicks Update a
  # while later, saying so: a picture taken after that would show the run.
  wait_for "the controller to be shown" grep -q "^identified" "$demo_log"
  grab "$OUT/${name}-before.png"
  if grep -q "^clicked" "$demo_log"; then
    echo "screenshots.sh: the demo clicked Update before the first picture was taken; run again" >&2
    return 1
  fi
  wait_for "the update's message box" grep -q "^outcome" "$demo_log"
  grab "$OUT/${name}-after.png"
}

linux() {
  scripts/setup-debian.sh
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target wzk6804-update-demo
  mkdir -p "$OUT"
  xvfb-run -a -s "-screen 0 ${SCREEN}" "$0" --linux-under linux
  echo "wrote $OUT/linux-before.png and $OUT/linux-after.png"
  scripts/weston-run.sh --screenshots "$0" --linux-under linux-wayland
  echo "wrote $OUT/linux-wayland-before.png and $OUT/linux-wayland-after.png"
}

windows() {
  # The Windows demo under Wine has a script of its own.
  scripts/screenshots-windows.sh
}

platforms=()
for arg in "$@"; do
  case "$arg" in
    --linux) platforms+=(linux) ;;
    --windows) platforms+=(windows) ;;
    --linux-under) linux_under "$2"; exit 0 ;;
    *) echo "usage: $0 [--linux] [--windows]" >&2; exit 2 ;;
  esac
done
[ ${#platforms[@]} -gt 0 ] || platforms=(linux windows)
for p in "${platforms[@]}"; do "$p"; done
