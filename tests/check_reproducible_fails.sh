#!/usr/bin/env bash
# The reproducibility check itself: scripts/check-reproducible.sh must fail,
# naming the executables, when one of its two builds is made to differ. The
# second build here is the Windows release with the linker's time of link let
# back into the PE headers (what made every build differ before), compared
# with a first build kept by `scripts/check-reproducible.sh --keep`; the
# second is that run's second tree linked again (its objects stay as built).
#
#   tests/check_reproducible_fails.sh <kept release folder, e.g. build/reproducible/a-release>
set -euo pipefail
cd "$(dirname "$0")/.."
reference=${1:?give the release folder kept by check-reproducible.sh --keep}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# The time of the link, not SOURCE_DATE_EPOCH, which the linker would take instead.
env -u SOURCE_DATE_EPOCH scripts/check-reproducible.sh --windows --reference "$reference" \
  --work "$(dirname "$reference")" --reuse-second \
  "--second-build-arg=-DCMAKE_EXE_LINKER_FLAGS=-static -Wl,--insert-timestamp" >"$log" 2>&1 || status=$?
cat "$log"
if [ "$status" -ne 1 ]; then
  echo "FAIL: the check exited $status with a time stamp in one build; it must report a difference (1)" >&2
  exit 1
fi
for exe in wzk6804-update.exe wzk6804-flash.exe; do
  grep -q "^DIFFERENT (windows):.* $exe" "$log" ||
    { echo "FAIL: the check did not name $exe as different" >&2; exit 1; }
done
echo "PASS: the check fails on a build with a time stamp, and names the executables"
