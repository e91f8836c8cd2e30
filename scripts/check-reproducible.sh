#!/usr/bin/env bash
# Builds the release twice from this tree and checks that the two are the
# same byte for byte: two copies of the tree in folders of different path
# lengths, built one after the other (so at different times) with a different
# umask, time zone and locale. On a difference it shows where (diffoscope's
# report, cut short) and fails.
#
#   scripts/check-reproducible.sh [--windows] [--deb] [--site] [--firmware DIR] [--keep] [--work DIR]
#
# --windows: the Windows executables (preset windows-release); --deb: the
# .deb of a build for real controllers (preset release); --site: the web
# site's files (preset web; needs scripts/setup-web.sh). Without any of the
# three: --windows --deb. --firmware: the firmware folder both builds get
# (default: a blank image with the real firmware's checksum table, as the
# package check of scripts/test-all.sh uses). --keep: leave both builds
# and both release folders in the work folder (they carry that firmware:
# remove them once done). --work DIR: the work folder (default
# build/reproducible; each run empties it first).
#
# For the test of the check itself: --reference DIR takes DIR (a release
# folder kept by --keep, holding windows/ deb/ site/) as the first build
# instead of building it, and --second-build-arg ARG gives the second build
# one more configure argument. With --reuse-second the second build is made
# again in the tree a --keep run left (configure and link only what the new
# argument changes) instead of in a fresh copy.
#
# Exit status: 0 the same, 1 the builds differ, 2 usage, other: a build failed.
set -euo pipefail
# All of it in one block, read whole before it runs: the tree may be edited
# during the half hour the builds take.
{
cd "$(dirname "$0")/.."
root=$PWD

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2; }
kinds=()
work=""
firmware=""
keep=0
reference=""
reuse=0
second_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) kinds+=(windows) ;;
    --deb) kinds+=(deb) ;;
    --site) kinds+=(site) ;;
    --firmware) firmware=$(cd "${2:?}" && pwd); shift ;;
    --firmware=*) firmware=$(cd "${1#*=}" && pwd) ;;
    --keep) keep=1 ;;
    --work) work=$(mkdir -p "${2:?}" && cd "$2" && pwd); shift ;;
    --work=*) work=$(mkdir -p "${1#*=}" && cd "${1#*=}" && pwd) ;;
    --reference) reference=$(cd "${2:?}" && pwd); shift ;;
    --reference=*) reference=$(cd "${1#*=}" && pwd) ;;
    --second-build-arg) second_args+=("${2:?}"); shift ;;
    --second-build-arg=*) second_args+=("${1#*=}") ;;
    --reuse-second) reuse=1 ;;
    -h|--help) usage ;;
    *) echo "check-reproducible: unknown option $1" >&2; usage ;;
  esac
  shift
done
[ ${#kinds[@]} -gt 0 ] || kinds=(windows deb)

work=${work:-$root/build/reproducible}
if [ -n "$reference" ]; then  # it may be a folder this run is about to remove
  saved=$(mktemp -d)
  cp -a "$reference/." "$saved/"
fi
second_tree=$work/second-build-in-a-longer-folder/b/wzk6804-update
if [ "$reuse" -eq 1 ] && [ -d "$second_tree" ]; then
  rm -rf "$work/a" "$work/a-release" "$work/b-release"
else
  reuse=0
  rm -rf "$work"
fi
mkdir -p "$work"
start=$(date +%s)

# The tree as git sees it (committed or not, ignored files left out), or,
# outside a git checkout, everything but the build folder.
snapshot() {
  mkdir -p "$1"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
       xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
       tar --null -T - -cf -) | tar -xf - -C "$1"
  else
    tar -C "$root" --exclude=./build -cf - . | tar -xf - -C "$1"
  fi
  mkdir -p "$1/firmware"
  if [ -n "$firmware" ]; then
    cp "$firmware/image.bin" "$firmware/checksums.txt" "$1/firmware/"
  else
    head -c "$(stat -c %s "$1/resources/firmware/standin/image.bin")" /dev/zero >"$1/firmware/image.bin"
    cp "$1/resources/firmware/standin/checksums.txt" "$1/firmware/"
  fi
}

# build <tree> <output folder> [configure arguments...]: the release target
# of every kind asked for, its release folder copied to <output>/<kind>.
build() {
  local tree=$1 out=$2
  shift 2
  local kind preset
  for kind in "${kinds[@]}"; do
    case $kind in
      windows) preset=windows-release ;;
      deb) preset=release ;;
      site) preset=web; export NODE_PATH=/usr/share/nodejs ;;
    esac
    echo "--- $kind in $tree (umask $(umask), TZ=${TZ:-}, LC_ALL=${LC_ALL:-})"
    (cd "$tree" && cmake --preset "$preset" -DWZK_FIRMWARE_DIR="$tree/firmware" "$@" >/dev/null)
    cmake --build "$tree/build/$preset" -j2 --target release >"$tree/build/$preset.log" 2>&1 ||
      { tail -n 40 "$tree/build/$preset.log" >&2; echo "check-reproducible: the $kind build in $tree failed" >&2; exit 3; }
    grep -E 'UNSIGNED|signed and verified' "$tree/build/$preset.log" | sort -u || true
    mkdir -p "$out"
    cp -a "$tree/build/$preset/release" "$out/$kind"
  done
}

# The first build: a short path, the usual umask, UTC, a UTF-8 locale.
if [ -n "$reference" ]; then
  mv "$saved" "$work/a-release"
else
  snapshot "$work/a/wzk6804-update"
  (umask 022; export TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8
   build "$work/a/wzk6804-update" "$work/a-release")
fi
# The second: a longer path, a tighter umask, a time zone 14 hours ahead,
# the plain C locale.
[ "$reuse" -eq 1 ] || snapshot "$second_tree"
(umask 077; export TZ=Pacific/Kiritimati LC_ALL=POSIX LANG=POSIX
 build "$second_tree" "$work/b-release" "${second_args[@]}")

# Compare: the same files, each the same byte for byte.
status=0
for kind in "${kinds[@]}"; do
  a=$work/a-release/$kind b=$work/b-release/$kind
  if [ ! -d "$a" ]; then
    echo "check-reproducible: the reference has no $kind build" >&2
    exit 2
  fi
  listing_a=$(cd "$a" && find . -type f | LC_ALL=C sort)
  listing_b=$(cd "$b" && find . -type f | LC_ALL=C sort)
  different=()
  if [ "$listing_a" != "$listing_b" ]; then
    echo "DIFFERENT ($kind): the builds made different files:"
    diff <(echo "$listing_a") <(echo "$listing_b") | grep '^[<>]' || true
    status=1
  fi
  # A host serves what it is given: the files' modes must match as well.
  modes_a=$(cd "$a" && find . -printf '%m %p\n' | LC_ALL=C sort -k2)
  modes_b=$(cd "$b" && find . -printf '%m %p\n' | LC_ALL=C sort -k2)
  if [ "$modes_a" != "$modes_b" ]; then
    echo "DIFFERENT ($kind): the files' modes:"
    diff <(echo "$modes_a") <(echo "$modes_b") | grep '^[<>]' || true
    status=1
  fi
  while IFS= read -r f; do
    [ -f "$b/$f" ] || continue
    cmp -s "$a/$f" "$b/$f" || different+=("${f#./}")
  done <<<"$listing_a"
  if [ ${#different[@]} -gt 0 ]; then
    status=1
    echo "DIFFERENT ($kind): ${different[*]}"
    # Where the first file differs (diffoscope takes a minute or two over an
    # executable); the others the same way, by hand, with --keep.
    for f in "${different[@]}"; do
      [ "$f" = SHA256SUMS ] && continue
      echo "--- diffoscope $kind/$f (first 60 lines)"
      diffoscope --no-progress --text - "$a/$f" "$b/$f" 2>&1 | head -n 60 || true
      [ ${#different[@]} -le 2 ] ||
        echo "--- (the others: --keep, then diffoscope a-release/$kind/<file> b-release/$kind/<file>)"
      break
    done
  else
    echo "same ($kind): $(echo "$listing_a" | wc -l) files, identical byte for byte"
  fi
done

if [ "$keep" -eq 1 ]; then
  echo "kept: the builds in $work/a and $work/second-build-in-a-longer-folder, $work/a-release and $work/b-release"
else
  rm -rf "$work"
fi
echo "check-reproducible: $(( $(date +%s) - start )) s"
exit $status
}
