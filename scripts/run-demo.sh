#!/usr/bin/env bash
# Builds the demo and opens it: the utility's window in front of a simulated
# controller, which is plugged in a moment after start. Installs what is
# missing first (Debian 12).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
run-demo.sh: there is no display to open the window on ($DISPLAY and $WAYLAND_DISPLAY are empty).
Run it from a desktop session, or give it a display:
  ssh -X user@this-machine, then scripts/run-demo.sh   (the window opens on your screen)
  xvfb-run -a scripts/run-demo.sh                      (a virtual screen: it runs, but nobody sees it;
                                                        scripts/screenshots.sh takes pictures of it)
MSG
  exit 2
fi

# Only what the demo needs: no test frameworks, benchmarks or cross compiler.
scripts/setup-debian.sh --demo
cmake --preset demo >/dev/null
cmake --build --preset demo --target wzk6804-update-demo
exec build/demo/app/wzk6804-update-demo
