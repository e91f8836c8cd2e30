#!/usr/bin/env bash
# Runs one fuzzer, or every one, from its committed corpus:
#   scripts/fuzz.sh TARGET SECONDS   e.g. scripts/fuzz.sh adversary_fuzz 1800
#   scripts/fuzz.sh --all SECONDS    each target in turn, SECONDS each (CI)
# Builds the fuzz preset first. New inputs go to build/fuzz/corpus/TARGET (the
# committed seeds are never written); a crash or a broken check stops the run,
# keeps its input in build/fuzz/artifacts/ and makes this fail. Add such an
# input to fuzz/corpus/TARGET/ once fixed, so that every later run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 TARGET|--all SECONDS" >&2; exit 2; }
seconds=$2
case "$seconds" in ''|*[!0-9]*) echo "$0: SECONDS must be a whole number" >&2; exit 2 ;; esac

targets=(adversary_fuzz options_fuzz run_log_fuzz webhid_input_fuzz)
if [ "$1" = "--all" ]; then
  chosen=("${targets[@]}")
else
  printf '%s\n' "${targets[@]}" | grep -qx -- "$1" || { echo "$0: no target '$1' (${targets[*]})" >&2; exit 2; }
  chosen=("$1")
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${chosen[@]}"

artifacts="$PWD/build/fuzz/artifacts"
mkdir -p "$artifacts"
for target in "${chosen[@]}"; do
  work="build/fuzz/corpus/$target"
  mkdir -p "$work"
  echo "=== $target, ${seconds} s"
  # The log's target writes files: only below a folder of its own in /tmp.
  log="build/fuzz/$target.log"
  status=0
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -dict=fuzz/protocol.dict -artifact_prefix="$artifacts/$target-" -print_final_stats=1 \
    "$work" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|new_units_added)' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "$target failed (exit $status); its input is in $artifacts:" >&2
    ls -1 "$artifacts" | grep "^$target-" >&2 || true
    exit 1
  fi
done
