#!/bin/sh
# CTest's command for one browser test file:  run.sh NODE FILE
# Runs it with node's test runner (its TAP report on standard output, and a
# copy read here), and ends with 77, CTest's skip, when a test or a group was
# skipped and none failed: node itself ends with 0 then, which CTest would
# show as passed. The skipped tests and why are listed last. Run from
# tests/browser.
set -eu
node=$1
file=$2
if [ ! -d node_modules/playwright-core ]; then
  echo 'skipped: run npm ci in tests/browser'
  exit 77
fi
tap=$(mktemp "${TMPDIR:-/tmp}/ovk-browser-tap.XXXXXX")
trap 'rm -f "$tap"' EXIT
status=0
"$node" --test --test-concurrency=1 --test-reporter=tap --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$tap" "$file" || status=$?
[ "$status" -eq 0 ] || exit "$status"
# A skipped test or group is a TAP line "ok N - NAME # SKIP WHY".
if grep -q '^ *ok [0-9]* - .* # SKIP' "$tap"; then
  echo "skipped:"
  sed -n 's/^ *ok [0-9]* - \(.*\) # SKIP\(.*\)$/  \1:\2/p' "$tap"
  exit 77
fi
