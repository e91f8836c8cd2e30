#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal build,
# AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer, and the
# Windows cross build with its tests under Wine, and the .deb of a build for
# real controllers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
for preset in linux asan tsan windows; do
  echo "=== ${preset}"
  cmake --workflow --preset "${preset}"
done

# The .deb of a build given a firmware folder (the stand-in's, given as a real
# one is), checked by lintian and for its udev rule, menu entry and manual
# pages; the linux workflow above checks the development build's package. The
# tree holds a program for real controllers carrying the stand-in image, so
# it is removed once checked.
echo "=== package"
cmake --preset release -B build/package-check -DWZK_FIRMWARE_DIR="$PWD/resources/firmware/standin" >/dev/null
cmake --build build/package-check -j2
cmake -DBUILD=build/package-check -DEXPECT=full -DUDEVDIR="$(pkg-config --variable=udevdir udev)" \
  -P tests/check_package.cmake
rm -rf build/package-check
