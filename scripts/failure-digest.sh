#!/usr/bin/env bash
# Prints, for every test of the last ctest run that failed, the lines of its
# output that say why (GoogleTest failures, their messages, crashes and time
# outs), at most 40 a test. Usage: failure-digest.sh <build>/Testing/Temporary
set -uo pipefail
dir=${1:-Testing/Temporary}
failed="$dir/LastTestsFailed.log"
log="$dir/LastTest.log"
[ -f "$failed" ] && [ -f "$log" ] || exit 0
echo
echo "== Why the failing tests failed =="
while IFS=: read -r _ name; do
  [ -n "$name" ] || continue
  echo "-- $name"
  # The test's own section of the log: from its command line to its end mark.
  awk -v name="$name" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " name "$" { on = 1; next }
    on && /^"[^"]*" end time:/ { exit }
    on && /^[0-9]+\/[0-9]+ Test: / { exit }
    on { print }
  ' "$log" |
    grep -E -A6 'Failure|FAILED|[Ee]rror|Expected|Which is|Value of|Actual|timed out|Timeout|Segmentation|Aborted|Sanitizer|terminate called' |
    head -n 40
done <"$failed"
