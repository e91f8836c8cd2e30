#!/usr/bin/env bash
# Shows that each check of the adversary fuzzer can fail: builds the fuzzer
# on a copy of the tree with one fault put in on purpose, runs it from the
# committed corpus for at most SECONDS (60 unless given), and expects it to
# report the check that fault breaks. Fails if a fault goes unnoticed. Not
# part of the test run: it builds once per fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git ls-files -z | xargs -0 cp --parents -t "$work"

# file | the line as it is | the line with the fault | the check that must report it
mutants=(
  "update/run_update.cpp|if (run.deviceChecksum != run.expectedChecksum)|if (false && run.deviceChecksum != run.expectedChecksum)|success with a checksum that differs"
  "update/run_update.cpp|if (g_deviceVersion > FILE_VERSION && !view.ShiftDownAtClick())|if (false)|newer firmware written over without Shift"
  "update/run_update.cpp|if (!link.ReadReport()) return fail(UpdateStep::CHECKSUM_UNANSWERED);|link.ReadReport();|success with"
  "update/run_update.cpp|  view.ShowOutcome(outcome);|  view.ShowOutcome(outcome); view.ShowOutcome(outcome);|exactly one message"
  "update/run_update.cpp|  view.EndWaitCursor();|  ;|busy cursor left on"
  "update/run_update.cpp|SetBlockIndex(out, block);|SetBlockIndex(out, static_cast<std::uint8_t>(block + 1));|refuse"
  "update/run_update.cpp|  if (!QueryVersion(link, &outcome.newVersionReported)) return fail(UpdateStep::FINAL_VERSION);|  ;|success without the final version request"
  "monitor/device_monitor.cpp|    d.MonitorSetDeviceText(UNKNOWN_DEVICE);|    d.MonitorSetDeviceText(UNKNOWN_DEVICE); d.MonitorEnableUpdate(true);|Update enabled for something not the loader"
)

cmake -S "$work" -B "$work/build" --preset fuzz >/dev/null
failed=0
for m in "${mutants[@]}"; do
  IFS='|' read -r file from to expect <<<"$m"
  cp "$file" "$work/$file"
  python3 -c 'import sys; p, a, b = sys.argv[1:]; s = open(p).read(); open(p, "w").write(s.replace(a, b, 1))' \
    "$work/$file" "$from" "$to"
  if cmp -s "$file" "$work/$file"; then
    echo "NOT APPLIED: $file: $from" >&2
    failed=1
    continue
  fi
  cmake --build "$work/build" -j2 --target adversary_fuzz >/dev/null
  rm -rf "$work/found"
  mkdir -p "$work/found"
  out=$("$work/build/fuzz/adversary_fuzz" -max_total_time="$seconds" -timeout=20 -dict=fuzz/protocol.dict \
    -artifact_prefix="$work/found/" "$work/found" fuzz/corpus/adversary_fuzz 2>&1 || true)
  got=$(grep -m1 -E 'broken check|ERROR: libFuzzer: timeout' <<<"$out" || true)
  if grep -q -- "$expect" <<<"$got"; then
    echo "found:  $to  -> $got"
  else
    echo "MISSED: $to  (expected '$expect', got '${got:-nothing}')" >&2
    failed=1
  fi
  cp "$file" "$work/$file"
done
exit $failed
