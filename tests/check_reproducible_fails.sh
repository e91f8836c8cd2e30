#!/usr/bin/env bash
# The reproducibility check itself: scripts/check-reproducible.sh must fail,
# naming the files, when one of its two builds is made to differ, compared
# with a first build kept by `scripts/check-reproducible.sh --keep`; the
# second is that run's second tree built again with one more configure
# argument (its objects stay as built where the argument does not touch them).
#
#   windows: the Windows release with the linker's time of link let back into
#            the PE headers (what made every build differ before)
#   site:    the web site with the pages linked with other options (the
#            compiler's run-time assertions compiled into their script and
#            WebAssembly)
#   file-time: the .deb from a second tree whose embedded icon has another
#            modification time, with Qt's resource data in the format that
#            records it (what made two clones build different programs)
#
#   tests/check_reproducible_fails.sh <kept release folder, e.g. build/reproducible/a-release> [windows|site|file-time]
set -euo pipefail
cd "$(dirname "$0")/.."
reference=${1:?give the release folder kept by check-reproducible.sh --keep}
kind=${2:-windows}
case $kind in
  # The time of the link, not SOURCE_DATE_EPOCH, which the linker would take instead.
  windows) arg="-DCMAKE_EXE_LINKER_FLAGS=-static -Wl,--insert-timestamp"
           files="wzk6804-update.exe wzk6804-flash.exe" ;;
  site) arg="-DCMAKE_EXE_LINKER_FLAGS=-sASSERTIONS=1"
        files="site/index.wasm site/demo.wasm" ;;
  file-time)
    arg="-DWZK_RCC_FORMAT=2"
    files="wzk6804-update_"
    second=$(cat "$(dirname "$reference")/second-tree")/store
    # A day later than it was checked out; the check itself goes on to clone
    # nothing new, so this time is the one difference in the tree.
    touch -d "@$(( $(stat -c %Y "$second/resources/icon/wzk6804-update-48.png") + 86400 ))" \
      "$second/resources/icon/wzk6804-update-48.png" ;;
  *) echo "check_reproducible_fails: no kind $kind (windows, site or file-time)" >&2; exit 2 ;;
esac
check_kind=$kind
[ "$kind" = file-time ] && check_kind=deb
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# --keep: the first build stays for the next kind's check; the caller removes
# the folder once done.
env -u SOURCE_DATE_EPOCH scripts/check-reproducible.sh "--$check_kind" --reference "$reference" \
  --work "$(dirname "$reference")" --reuse-second --keep "--second-build-arg=$arg" >"$log" 2>&1 || status=$?
cat "$log"
if [ "$status" -ne 1 ]; then
  echo "FAIL: the check exited $status with one $kind build made to differ; it must report a difference (1)" >&2
  exit 1
fi
for file in $files; do
  grep -q "^DIFFERENT ($check_kind):.* $file" "$log" ||
    { echo "FAIL: the check did not name $file as different" >&2; exit 1; }
done
echo "PASS: the check fails on a $kind build made to differ, and names $files"
