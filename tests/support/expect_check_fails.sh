#!/bin/sh
# expect_check_fails.sh <text> <check command...>: the check must exit 1 and
# say <text>.
expected=$1
shift
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
if [ "$status" -ne 1 ]; then
  echo "FAIL: the check exited $status; it must fail (1)" >&2
  exit 1
fi
printf '%s\n' "$out" | grep -qF -- "$expected" || { echo "FAIL: the check did not say: $expected" >&2; exit 1; }
