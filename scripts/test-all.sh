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

# The .deb of a build given a firmware folder, checked by lintian and for its
# udev rule, menu entry and manual pages; the linux workflow above checks the
# development build's package. The stand-in folder would be known for what it
# is and left out of the package, so the folder given is one made here: a
# blank image with the checksum table the real firmware must have. The tree
# then holds programs that would write that blank image into a controller, so
# it is removed once checked.
echo "=== package"
rm -rf build/package-check
mkdir -p build/package-check/firmware
head -c 57344 /dev/zero >build/package-check/firmware/image.bin
cp resources/firmware/standin/checksums.txt build/package-check/firmware/
cmake --preset release -B build/package-check/build \
  -DWZK_FIRMWARE_DIR="$PWD/build/package-check/firmware" >/dev/null
cmake --build build/package-check/build -j2
cmake -DBUILD=build/package-check/build -DEXPECT=full -DUDEVDIR="$(pkg-config --variable=udevdir udev)" \
  -P tests/check_package.cmake
rm -rf build/package-check

# Every fuzzer for a bounded time from its committed corpus: a crash or a
# broken check fails the run and keeps its input in build/fuzz/artifacts/.
echo "=== fuzz"
scripts/fuzz.sh --all 20

echo "=== web"
scripts/test-web.sh
