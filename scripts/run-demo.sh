#!/usr/bin/env bash
# Builds the demo and opens it: the utility's window in front of a simulated
# controller, which is plugged in a moment after start; without a display, the
# command line's demo in the terminal. Installs what is missing first (Debian 12).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display for the window: the same job on the same simulated controller,
  # from the command line, in this terminal.
  echo "run-demo.sh: no display (\$DISPLAY and \$WAYLAND_DISPLAY are empty): running wzk6804-flash --demo here." >&2
  echo "  (for the window: ssh -X user@this-machine, or xvfb-run -a scripts/run-demo.sh)" >&2
  scripts/setup-debian.sh --demo
  cmake --preset demo >/dev/null
  cmake --build --preset demo --target wzk6804-flash
  exec build/demo/app/wzk6804-flash --demo
fi

# Only what the demo needs: no test frameworks, benchmarks or cross compiler.
scripts/setup-debian.sh --demo
cmake --preset demo >/dev/null
cmake --build --preset demo --target wzk6804-update-demo
exec build/demo/app/wzk6804-update-demo
