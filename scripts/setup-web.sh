#!/usr/bin/env bash
# Installs what building and testing the web pages needs on Debian 12:
# Debian's emscripten, Debian's chromium for the browser tests, Node.js and
# npm from Debian where there is no node yet, and the tests' one npm package
# (playwright-core, pinned by web/tests/package-lock.json; it downloads no
# browser). Idempotent and quiet.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(emscripten chromium python3)
command -v node >/dev/null || PACKAGES+=(nodejs)
command -v npm >/dev/null || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The lock file pins the package and its checksum; npm ci installs exactly that.
lock=web/tests/package-lock.json
stamp=web/tests/node_modules/.package-lock.json
if [ ! -f "$stamp" ] || ! cmp -s <(grep -A3 '"node_modules/playwright-core"' "$lock") \
                                 <(grep -A3 '"node_modules/playwright-core"' "$stamp"); then
  (cd web/tests && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi
