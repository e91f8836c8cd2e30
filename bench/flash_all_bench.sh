#!/usr/bin/env bash
# wzk6804-flash --all: eight simulated controllers updated at once against one
# alone, each at 1 ms per transfer (the demo's pace), through the real
# executable and its child processes. Pairs alternate so that the machine's
# load falls on both alike; prints each pair and the medians.
#   bench/flash_all_bench.sh [build/linux/app/wzk6804-flash] [pairs]
set -euo pipefail
flash=${1:-build/linux/app/wzk6804-flash}
pairs=${2:-7}
log=$(mktemp)
trap 'rm -f "$log" "$log.1"' EXIT

run() {  # controllers -> milliseconds
  local table start end
  table=$(printf '0221,%.0s' $(seq "$1")); table=${table%,}
  start=$(date +%s%N)
  WZK_DEMO_CONTROLLERS=$table "$flash" --demo --all --quiet --log "$log" >/dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

ones=() eights=() ratios=()
for i in $(seq "$pairs"); do
  one=$(run 1)
  eight=$(run 8)
  ones+=("$one") eights+=("$eight")
  ratios+=("$(awk -v a="$eight" -v b="$one" 'BEGIN { printf "%.3f", a / b }')")
  echo "pair $i: one $one ms, eight $eight ms, ratio ${ratios[-1]}"
done
echo "median: one $(printf '%s\n' "${ones[@]}" | median) ms, eight $(printf '%s\n' "${eights[@]}" | median) ms," \
     "ratio of the pairs $(printf '%s\n' "${ratios[@]}" | median)"
