#!/bin/bash
# The catalogs: each one passes msgfmt --check (formats, plural forms,
# header, one accelerator mark where the English has one), and the template
# holds exactly the texts the code has now.
#   tests/check_catalogs.sh <source folder>
set -euo pipefail
src=$1
fail=0
for po in "$src"/po/*.po; do
  if ! out=$(msgfmt --check --check-accelerators='&' -o /dev/null "$po" 2>&1); then
    printf '%s\n' "$out"
    fail=1
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$src/scripts/update-po.sh" --template "$tmp/now.pot"
# The texts and their comments, not the line numbers they are found at.
if ! diff -u <(grep -v '^#:' "$src/po/wzk6804-update.pot") <(grep -v '^#:' "$tmp/now.pot"); then
  echo "the template is not the code's texts: run scripts/update-po.sh"
  fail=1
fi
exit $fail
