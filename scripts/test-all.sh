#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal build,
# AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer, and the
# Windows cross build with its tests under Wine, the release built twice and
# compared byte for byte, and the .deb of a build for real controllers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
for preset in linux asan tsan windows; do
  echo "=== ${preset}"
  cmake --workflow --preset "${preset}"
done

# The release built twice, in two folders, at two times, with another umask,
# time zone and locale: the Windows executables, the .deb of a build given
# a firmware folder and the web site's files must be the same byte for byte.
# The stand-in folder would be known for what it is and left out of the
# package, so the folder given is
# a blank image with the checksum table the real firmware must have. The
# trees then hold programs that would write that blank image into a
# controller, so they are removed once checked.
echo "=== reproducible"
scripts/check-reproducible.sh --keep --windows --deb --site

# The first build's .deb, checked by lintian and for its udev rule, menu
# entry and manual pages; the linux workflow above checks the development
# build's package.
echo "=== package"
cmake -DBUILD=build/reproducible/a/wzk6804-update/build/release -DEXPECT=full \
  -DUDEVDIR="$(pkg-config --variable=udevdir udev)" -P tests/check_package.cmake
(cd build/reproducible/a-release/deb && sha256sum -c SHA256SUMS)
(cd build/reproducible/a-release/windows && sha256sum -c SHA256SUMS)
(cd build/reproducible/a-release/site && sha256sum -c SHA256SUMS)

# The check itself fails when a build differs: the Windows executables built
# again with the link's time in their headers, against the first build.
echo "=== reproducible: a time stamp let into one build"
tests/check_reproducible_fails.sh build/reproducible/a-release windows
echo "=== reproducible: the site's pages linked with other options in one build"
tests/check_reproducible_fails.sh build/reproducible/a-release site
rm -rf build/reproducible

# Every fuzzer for a bounded time from its committed corpus: a crash or a
# broken check fails the run and keeps its input in build/fuzz/artifacts/.
echo "=== fuzz"
scripts/fuzz.sh --all 20

echo "=== web"
scripts/test-web.sh
