#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal build,
# AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer, and the
# Windows cross build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
for preset in linux asan tsan windows; do
  echo "=== ${preset}"
  cmake --workflow --preset "${preset}"
done
echo "=== web"
scripts/test-web.sh
