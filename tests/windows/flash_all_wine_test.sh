#!/usr/bin/env bash
# wzk6804-flash.exe --all under Wine: the program starts itself once per
# simulated controller (CreateProcessW of its own executable, the log's path
# with a space in it quoted on the child's command line), and the set's
# outcome lines, recovery lines, log lines and exit code come back as on
# Linux. The controllers are the demo's table (WZK_DEMO_CONTROLLERS), which
# every child makes again from the environment it inherits.
#
#   flash_all_wine_test.sh <wine-test-env.sh> <wine dir> <wzk6804-flash.exe> <scratch folder>
set -uo pipefail
wine_env=$1 wine_dir=$2 exe=$3 work=$4
rm -rf "$work"
mkdir -p "$work/log folder"
log="$work/log folder/runs.log"
failures=0
fail() { echo "FAIL ($name): $*" >&2; failures=$((failures + 1)); }

# run <table> <args...>: the program's standard output, error and exit code
# in $out, $err, $code; the log emptied first.
run() {
  local table=$1
  shift
  rm -f "$log"
  WZK_DEMO_CONTROLLERS=$table "$wine_env" run "$wine_dir" "$exe" --demo --log "$log" "$@" \
    >"$work/out" 2>"$work/err"
  code=$?
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err")
}
# has <text> <pattern> <what>: a line of <text> matches the extended regex.
has() { grep -Eq -- "$2" <<<"$1" || fail "no line matching '$2' in $3:"$'\n'"$1"; }
log_lines() { [ -f "$log" ] && grep -c . "$log" || echo 0; }

name="one fails at block 30, one is newer, one is verified"
run "0221,0221:fail=30,0300" --all
[ "$code" -eq 1 ] || fail "exit code $code, not 1 (a failure, whatever the others did)"
has "$out" '^sim:demo-1  V2\.21 -> V2\.23  Update and Verify OK! CheckSum:0x0035C446 Release:0x0223 ' "standard output"
has "$out" '^sim:demo-2  V2\.21 -> V2\.23  Device Rom Erase error! ' "standard output"
has "$out" '^sim:demo-3  V3\.00 -> V2\.23  Device version is higher than File version' "standard output"
has "$out" '^1 verified, 1 failed, 1 refused, 0 not the loader, 0 current$' "standard output"
has "$err" "^wzk6804-flash: sim:demo-2: The controller's firmware is now incomplete: the update ended after 30 of the 56 blocks\." "standard error"
has "$err" "^wzk6804-flash: sim:demo-3: Nothing was written: the controller's firmware is as it was\.$" "standard error"
[ "$(log_lines)" -eq 3 ] || fail "$(log_lines) log lines, not 3 (one per child)"

name="one verified, one newer"
run "0221,0300" --all
[ "$code" -eq 5 ] || fail "exit code $code, not 5 (none failed, one refused)"
has "$out" '^1 verified, 0 failed, 1 refused, 0 not the loader, 0 current$' "standard output"

name="three verified, JSON Lines"
run "0221,0221,0221" --all --json
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
python3 - "$work/out" <<'EOF' || fail "the JSON Lines are not as they should be"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
outcomes = {e["path"]: e for e in events if e["event"] == "outcome"}
assert sorted(outcomes) == ["sim:demo-1", "sim:demo-2", "sim:demo-3"], outcomes
assert all(o["verified"] and o["versionAfter"] == "V2.23" and o["checksum"] == "0x0035C446" for o in outcomes.values())
assert events[-1] == {"event": "exit", "exitCode": 0}, events[-1]
EOF
[ "$(log_lines)" -eq 3 ] || fail "$(log_lines) log lines, not 3"

name="--path selects one of two, a single update"
run "0221,0221" --path sim:demo-2
[ "$code" -eq 0 ] || fail "exit code $code, not 0"
has "$out" '^sim:demo-2: V2\.21 -> V2\.23$' "standard output"
has "$out" '^Update and Verify OK!$' "standard output"
grep -q '^sim:demo-1' <<<"$out" && fail "sim:demo-1 was updated too:"$'\n'"$out"
[ "$(log_lines)" -eq 1 ] || fail "$(log_lines) log lines, not 1"
has "$(cat "$log" 2>/dev/null)" 'path="sim:demo-2"' "the log"

[ "$failures" -eq 0 ] || exit 1
echo "--all under Wine: every case as expected"
