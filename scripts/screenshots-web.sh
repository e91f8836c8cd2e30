#!/usr/bin/env bash
# The demo page before and after an update, in headless chromium:
# docs/screenshots/web-before.png and web-after.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-web.sh
export NODE_PATH=/usr/share/nodejs
cmake --preset web-test >/dev/null
cmake --build --preset web-test >/dev/null
node web/tests/screenshots.mjs build/web-test/site
