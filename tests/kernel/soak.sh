#!/usr/bin/env bash
# The soak through the real kernel: two boots of the QEMU guest of
# run-guest.sh, one with the window (offscreen) and one with
# wzk6804-flash --repeat, each through the same plan of plugs, pulls, updates
# and faults drawn from one seed (tests/kernel/soak.py says what is checked).
#
#   soak.sh --work DIR --programs DIR --source DIR [--kernel DIR] [--plugs N] [--seed N] [--every N]
#           [--only window|flash]
#
# --programs: a tree built with the stand-in for hardware, as for
# run-guest.sh (tests/kernel/CMakeLists.txt makes one for CTest; by hand:
# cmake -DSOURCE=. -DTREE=DIR -DTARGETS="wzk6804-flash;window_probe;uhid_loader"
# -P tests/kernel/build_guest_programs.cmake). --plugs: per boot (50 if not
# given); --seed: the plan's (drawn from the clock if not given); --every: an
# update every N plugs (3). The seed and the counts are printed first, so that
# a failure can be replayed with the same plan. Each boot's report, figures
# (figures.json) and logs are kept in DIR/window and DIR/flash; the kernel in
# DIR/kernel, or in --kernel's folder (to share run-guest.sh's).
set -euo pipefail

work="" programs="" source="" kernel="" plugs=50 seed="" every=3 only="window flash"
. "$(dirname "$0")/options.sh"
read_options soak.sh --work=work --programs=programs --source=source --kernel=kernel --plugs=plugs --seed=seed \
  --every=every --only=only -- "$@"
[ -n "$work" ] && [ -n "$programs" ] && [ -n "$source" ] || { echo "soak.sh: --work, --programs and --source are needed" >&2; exit 2; }
[ -n "$seed" ] || seed=$(( $(date +%s) % 1000000 ))
for number in "$plugs" "$seed" "$every"; do
  case "$number" in
    ""|*[!0-9]*) echo "soak.sh: --plugs, --seed and --every take numbers" >&2; exit 2 ;;
  esac
done
[ "$plugs" -ge 1 ] && [ "$every" -ge 1 ] || { echo "soak.sh: --plugs and --every must be at least 1" >&2; exit 2; }
for program in $only; do
  case "$program" in
    window|flash) ;;
    *) echo "soak.sh: --only takes window or flash" >&2; exit 2 ;;
  esac
done

echo "soak.sh: $plugs plugs per boot, seed $seed, an update every $every plugs ($only)"
echo "soak.sh: to replay: $0 --work $work --programs $programs --source $source --plugs $plugs --seed $seed --every $every --only '$only'"
mkdir -p "$work"
# A plug and its update take a few seconds under emulation; a boot that takes
# far longer has hung.
timeout=$(( 300 + plugs * 8 ))
status=0
for program in $only; do
  echo "=== soak: $program"
  start=$(date +%s)
  tests="$source/tests/kernel"
  "$tests/run-guest.sh" --work "$work/$program" --kernel "${kernel:-$work/kernel}" --programs "$programs" --source "$source" \
    --timeout "$timeout" --soak "$program" --plugs "$plugs" --seed "$seed" --every "$every" || status=1
  echo "soak.sh: $program took $(( $(date +%s) - start )) s"
done
[ $status -eq 0 ] || echo "soak.sh: FAILED; to replay: $0 --work $work --programs $programs --source $source --plugs $plugs --seed $seed --every $every --only '$only'" >&2
exit $status
