#!/usr/bin/env bash
# Builds the web pages and serves them on this computer only (127.0.0.1),
# with the headers they need, until Ctrl-C. Open the printed addresses in
# Chrome, Edge or Opera.
#
#   scripts/run-web.sh [--firmware <folder>] [--port <port>]
#
# The demo page runs on the simulated controller and is always built. The
# updater page, which reaches real controllers, is built only with the real
# firmware: --firmware names the folder with image.bin and checksums.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
firmware=""
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --firmware) firmware="$(realpath "$2")"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    *) echo "usage: $0 [--firmware <folder>] [--port <port>]" >&2; exit 2 ;;
  esac
done
scripts/setup-web.sh
export NODE_PATH=/usr/share/nodejs
cmake --preset web -DWZK_FIRMWARE_DIR="${firmware}" >/dev/null
cmake --build --preset web
site=build/web/site
log="$(mktemp)"
python3 scripts/serve-web.py "$site" "$port" >"$log" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$log"' EXIT INT TERM
until grep -q '^serving ' "$log"; do
  kill -0 "$server" 2>/dev/null || { echo "The server did not start (is port $port taken?)" >&2; exit 1; }
  sleep 0.1
done
url="$(sed -n 's/^serving //p' "$log")"
echo
echo "The demo (simulated controller): ${url}demo.html"
if [ -f "$site/index.html" ] && [ -n "$firmware" ]; then
  echo "The updater (a real controller):  ${url}index.html"
else
  # The site holds the pages this configuration builds and nothing else.
  echo "The updater is not built: it needs the real firmware, $0 --firmware <folder>"
fi
echo "Serving on 127.0.0.1 only; Ctrl-C stops."
wait "$server"
