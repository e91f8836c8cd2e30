#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal build,
# AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer, and the
# Windows cross build with its tests under Wine, the release built twice and
# compared byte for byte, and the .deb of a build for real controllers.
#
#   scripts/test-all.sh [STAGE...]   the stages named, in this order; all by default
#
# Stages: linux asan tsan windows reproducible fuzz web. Every package any
# chosen stage needs is installed before the first stage runs.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(linux asan tsan windows reproducible fuzz web)
chosen=()
for stage in "$@"; do
  case " ${all[*]} " in
    *" $stage "*) chosen+=("$stage") ;;
    *) echo "test-all: no stage '$stage' (stages: ${all[*]})" >&2; exit 2 ;;
  esac
done
[ ${#chosen[@]} -gt 0 ] || chosen=("${all[@]}")
wants() { case " ${chosen[*]} " in *" $1 "*) return 0 ;; esac; return 1; }

# The release's check builds the site with emscripten and the web stage runs
# chromium: their packages come first, with the others, not when that stage
# comes.
scripts/setup-debian.sh
if wants reproducible || wants web; then
  scripts/setup-web.sh
fi

for stage in "${all[@]}"; do
  wants "$stage" || continue
  start=$(date +%s)
  echo "=== ${stage}"
  case $stage in
    linux|asan|tsan|windows)
      cmake --workflow --preset "${stage}"
      ;;
    reproducible)
      # The release built twice, from two clones made at different times, with
      # what reprotest varies and more (see the script): the Windows
      # executables, the .deb of a build given a firmware folder and the web
      # site's files must be the same byte for byte. The stand-in folder would
      # be known for what it is and left out of the package, so the folder
      # given is a blank image with the checksum table the real firmware must
      # have. The trees then hold programs that would write that blank image
      # into a controller, so they are removed once checked.
      scripts/check-reproducible.sh --keep --windows --deb --site

      # The first build's .deb, checked by lintian and for its udev rule, menu
      # entry and manual pages; the linux workflow checks the development
      # build's package.
      echo "=== reproducible: package"
      cmake -DBUILD=build/reproducible/a/wzk6804-update/build/release -DEXPECT=full \
        -DUDEVDIR="$(pkg-config --variable=udevdir udev)" -P tests/check_package.cmake
      (cd build/reproducible/a-release/deb && sha256sum -c SHA256SUMS)
      (cd build/reproducible/a-release/windows && sha256sum -c SHA256SUMS)
      (cd build/reproducible/a-release/site && sha256sum -c SHA256SUMS)

      # The check itself fails when a build differs: the Windows executables
      # built again with the link's time in their headers, the site's pages
      # linked with other options, and the .deb built again from a tree whose
      # embedded icon has another modification time, with Qt's resource data
      # in the format that records it, each against the first build.
      echo "=== reproducible: a time stamp let into one build"
      tests/check_reproducible_fails.sh build/reproducible/a-release windows
      echo "=== reproducible: the site's pages linked with other options in one build"
      tests/check_reproducible_fails.sh build/reproducible/a-release site
      echo "=== reproducible: one embedded file's time, let into one build"
      tests/check_reproducible_fails.sh build/reproducible/a-release file-time
      scripts/check-reproducible.sh --remove
      ;;
    fuzz)
      # The whole fuzz preset first (its tools as well as its targets), so that
      # clang's warnings meet all of it; then every fuzzer for a bounded time
      # from its committed corpus: a crash or a broken check fails the run and
      # keeps its input in build/fuzz/artifacts/.
      cmake --preset fuzz >/dev/null
      cmake --build --preset fuzz
      scripts/fuzz.sh --all 20
      ;;
    web)
      scripts/test-web.sh
      ;;
  esac
  echo "=== ${stage}: $(( $(date +%s) - start )) s"
done
