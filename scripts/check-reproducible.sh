#!/usr/bin/env bash
# Builds the release twice and checks that the two are the same byte for
# byte. The two builds come from two `git clone`s of this tree, made one
# after the other (so every file has another time), and differ in what
# Debian's reprotest varies besides: the second tree lies at a path of
# another length, is read through disorderfs (each folder listed in another
# order), and is built as another user, with another umask, time zone,
# locale, HOME, PATH, host name and environment, on fewer CPUs, under
# another reported kernel with address randomisation off. On a difference it
# shows where (diffoscope's report, cut short) and fails.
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
# remove them once done: --remove). --work DIR: the work folder (default
# build/reproducible; each run empties it first). --remove: only remove what
# a --keep run left in the work folder, and the second tree it points to.
#
# The second tree is kept outside the work folder, in /var/tmp, where the
# other user can reach it whatever the first tree's folder lets in. Without
# root the user, host name and disorderfs are not varied (it says so); with
# root every variation is made, or the check fails.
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
remove=0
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
    --remove) remove=1 ;;
    -h|--help) usage ;;
    *) echo "check-reproducible: unknown option $1" >&2; usage ;;
  esac
  shift
done
[ ${#kinds[@]} -gt 0 ] || kinds=(windows deb)

work=${work:-$root/build/reproducible}
# The second tree: a clone in <base>/store, built through a disorderfs view of
# it at <base>/second-build-in-a-longer-folder/b/wzk6804-update.
unmount_second() {
  local base
  base=$(cat "$work/second-tree" 2>/dev/null) || return 0
  if mountpoint -q "$base/second-build-in-a-longer-folder/b/wzk6804-update" 2>/dev/null; then
    fusermount -u "$base/second-build-in-a-longer-folder/b/wzk6804-update" 2>/dev/null ||
      umount "$base/second-build-in-a-longer-folder/b/wzk6804-update"
  fi
}
remove_all() {
  unmount_second
  local base
  base=$(cat "$work/second-tree" 2>/dev/null) || base=""
  case $base in /var/tmp/wzk6804-reproducible.*) rm -rf "$base" ;; esac
  rm -rf "$work"
}
if [ "$remove" -eq 1 ]; then
  remove_all
  exit 0
fi
trap unmount_second EXIT
if [ -n "$reference" ]; then  # it may be a folder this run is about to remove
  saved=$(mktemp -d)
  cp -a "$reference/." "$saved/"
fi
base=$(cat "$work/second-tree" 2>/dev/null) || base=""
if [ "$reuse" -eq 1 ] && [ -n "$base" ] && [ -d "$base/store" ]; then
  unmount_second
  rm -rf "$work/a" "$work/a-release" "$work/b-release"
else
  reuse=0
  remove_all
  mkdir -p /var/tmp
  base=$(mktemp -d /var/tmp/wzk6804-reproducible.XXXXXX)
  chmod 755 "$base"
fi
mkdir -p "$work"
echo "$base" >"$work/second-tree"
store=$base/store
second_tree=$base/second-build-in-a-longer-folder/b/wzk6804-update
start=$(date +%s)

# The same variations as reprotest's, where this user may make them.
is_root=0
[ "$(id -u)" -eq 0 ] && is_root=1
other_user=()
if [ "$is_root" -eq 1 ]; then
  other_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
else
  echo "check-reproducible: not root: the second build runs as this user, on this host name, without disorderfs" >&2
fi
# Half the CPUs this process may use (at least one) for the second build.
cpus=$(taskset -pc $$ | sed 's/.*: //')
cpu_list=$(python3 -c 'import os,sys; c=sorted(os.sched_getaffinity(0)); print(",".join(map(str,c[:max(1,len(c)//2)])))')

# A clone of this tree as committed, with what is changed, added or deleted
# in the working tree laid over it (so that a change is checked before it is
# committed); outside a git checkout, a copy of everything but the build
# folder.
snapshot() {
  mkdir -p "$(dirname "$1")"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git clone -q --no-hardlinks "$root" "$1"
    git -C "$1" checkout -q --detach "$(git -C "$root" rev-parse HEAD)"
    # Against HEAD: staged or not, changed, added or deleted.
    (cd "$root" && { git diff -z --name-only --no-renames HEAD; git ls-files -z --others --exclude-standard; } |
       xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
       tar --null -T - -cf -) | tar -xf - -C "$1"
    (cd "$root" && git diff -z --name-only --no-renames --diff-filter=D HEAD) | (cd "$1" && xargs -0 rm -f --)
  else
    mkdir -p "$1"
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

# build <tree> <output folder> <runner...> :: [configure arguments...]: the
# release target of every kind asked for, run through <runner>, its release
# folder copied to <output>/<kind>.
build() {
  local tree=$1 out=$2
  shift 2
  local run=()
  while [ "$1" != "::" ]; do run+=("$1"); shift; done
  shift
  local kind preset
  for kind in "${kinds[@]}"; do
    case $kind in
      windows) preset=windows-release ;;
      deb) preset=release ;;
      site) preset=web; export NODE_PATH=/usr/share/nodejs ;;
    esac
    echo "--- $kind in $tree (umask $(umask), TZ=${TZ:-}, LC_ALL=${LC_ALL:-})"
    "${run[@]}" env -C "$tree" cmake --preset "$preset" -DWZK_FIRMWARE_DIR="$tree/firmware" "$@" >/dev/null
    "${run[@]}" env -C "$tree" sh -c 'cmake --build "build/$1" -j2 --target release >"build/$1.log" 2>&1' sh "$preset" ||
      { tail -n 40 "$tree/build/$preset.log" >&2; echo "check-reproducible: the $kind build in $tree failed" >&2; exit 3; }
    grep -E 'UNSIGNED|signed and verified' "$tree/build/$preset.log" | sort -u || true
    mkdir -p "$out"
    rm -rf "${out:?}/$kind"
    cp -a "$tree/build/$preset/release" "$out/$kind"
  done
}

# The first build: a short path, the usual umask, UTC, a UTF-8 locale, all
# the CPUs, this user and host.
if [ -n "$reference" ]; then
  mv "$saved" "$work/a-release"
else
  snapshot "$work/a/wzk6804-update"
  (umask 022; export TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8 HOME=/nonexistent/first-build
   build "$work/a/wzk6804-update" "$work/a-release" env ::)
fi
# The second: cloned now, minutes after the first (every file's time
# differs), a longer path, listed through disorderfs in shuffled order, half
# the CPUs, a kernel that says it is 2.6 with address randomisation off,
# another user, host name, HOME, PATH and environment, a tighter umask, a
# time zone 14 hours ahead, the plain C locale.
if [ "$reuse" -eq 0 ]; then
  snapshot "$store"
  [ "$is_root" -eq 0 ] || chown -R 65534:65534 "$store"
fi
mkdir -p "$(dirname "$second_tree")"
second_run=(taskset -c "$cpu_list")
if [ "$is_root" -eq 1 ]; then
  command -v disorderfs >/dev/null ||
    { echo "check-reproducible: disorderfs is missing (scripts/setup-debian.sh installs it)" >&2; exit 4; }
  mkdir -p "$second_tree"
  disorderfs --quiet --multi-user=yes --shuffle-dirents=yes "$store" "$second_tree" >/dev/null
  second_run+=(unshare --uts -- sh -c 'hostname i-capture-the-hostname && exec "$@"' sh)
else
  [ -L "$second_tree" ] || ln -s "$store" "$second_tree"
fi
second_run+=(setarch "$(uname -m)" --uname-2.6 --addr-no-randomize "${other_user[@]}"
             env HOME=/nonexistent/second-build PATH="/i_capture_the_path:$PATH"
                 REPROTEST_CAPTURE_ENVIRONMENT=i_capture_the_environment)
echo "--- the second build: CPUs $cpu_list of $cpus, $("${second_run[@]}" sh -c 'echo "kernel $(uname -r), user $(id -un), host $(uname -n), HOME=$HOME"')"
(umask 077; export TZ=Pacific/Kiritimati LC_ALL=POSIX LANG=POSIX
 build "$second_tree" "$work/b-release" "${second_run[@]}" :: "${second_args[@]}")
unmount_second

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
  echo "kept: the builds in $work/a and $store, $work/a-release and $work/b-release (remove them with --remove --work $work)"
else
  remove_all
fi
echo "check-reproducible: $(( $(date +%s) - start )) s"
exit $status
}
