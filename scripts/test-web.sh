#!/usr/bin/env bash
# Builds the web pages for the tests (the web-test preset: the updater page
# carries the stand-in image and reaches only the tests' simulated devices)
# and runs the browser tests against them, and the HidPort contract on the
# page's WebHID port.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-web.sh
# Debian's emscripten finds its Node.js modules here when the node on the
# path is not Debian's own.
export NODE_PATH=/usr/share/nodejs
cmake --preset web-test >/dev/null
cmake --build --preset web-test
node web/tests/run-tests.mjs build/web-test/site
# The HidPort contract on the page's own port, on its main thread and on a worker.
node web/tests/port-contract.mjs build/web-test/port-contract
