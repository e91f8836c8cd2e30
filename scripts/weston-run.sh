#!/usr/bin/env bash
# Runs a command under a Wayland compositor of its own, as xvfb-run does
# under an X server: weston with its headless backend (drawing with pixman,
# 1024 x 768, no panel, a black background), in a private runtime folder,
# stopped when the command ends. The command gets WAYLAND_DISPLAY,
# XDG_RUNTIME_DIR and QT_QPA_PLATFORM=wayland, and no DISPLAY.
#
#   scripts/weston-run.sh [--screenshots] command [args...]
#
# --screenshots lets clients take pictures of the screen (weston-screenshooter).
set -euo pipefail
debug=()
if [ "${1:-}" = "--screenshots" ]; then
  debug=(--debug)
  shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--screenshots] command [args...]" >&2; exit 2; }
command -v weston >/dev/null || { echo "$0: weston is missing (scripts/setup-debian.sh installs it)" >&2; exit 1; }

runtime=$(mktemp -d)   # mode 0700, as a runtime folder must be
weston_pid=""
cleanup() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
cat >"$runtime/weston.ini" <<'INI'
[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff000000
locking=false
INI
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
  --socket=wayland-run --config="$runtime/weston.ini" --log="$runtime/weston.log" "${debug[@]}" &
weston_pid=$!
for _ in $(seq 1 200); do
  [ -S "$runtime/wayland-run" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$runtime/weston.log" >&2; exit 1; }
  sleep 0.05
done
[ -S "$runtime/wayland-run" ] || { echo "$0: weston did not start" >&2; exit 1; }
status=0
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-run QT_QPA_PLATFORM=wayland "$@" || status=$?
exit "$status"
