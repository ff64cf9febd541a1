#!/usr/bin/env bash
# Prints, for every test that failed in a ctest run, the lines of its output
# that say why (GoogleTest failures and their values, crashes, sanitizer
# reports and time-outs), at most 40 a test.
# Usage: failure-digest.sh CTEST_OUTPUT  (what `ctest --output-on-failure`
# printed, as test.sh keeps it in <build>/Testing/ctest-output.log)
set -uo pipefail
log=${1:?usage: failure-digest.sh CTEST_OUTPUT}
[ -f "$log" ] || exit 0
echo
echo "== Why the failing tests failed =="
# A failed test's output follows its result line, up to the next result or
# start line.
awk '
  # A timed-out test says nothing of its own: its last lines show where it was.
  function flush(   k) {
    if (on && timedOut && printed == 0)
      for (k = (n > 5 ? n - 5 : 0); k < n; k++) print "   " tail[k % 5]
    on = 0
  }
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    flush()
    on = ($0 ~ /\*\*\*(Failed|Timeout|Exception)/)
    if (on) {
      name = $4
      result = $0; sub(/.*\*\*\*/, "", result); gsub(/  +/, " ", result)
      print "-- " name ": " result
      timedOut = (result ~ /^Timeout/)
      printed = 0; context = 0; n = 0
    }
    next
  }
  /^ *Start +[0-9]+: / || /^The following tests FAILED:/ { flush(); next }
  on { tail[n % 5] = $0; n++ }
  on && /: Failure$|Check failed|Sanitizer|Segmentation fault|terminate called|what\(\)|Aborted/ { context = 6 }
  on && /^\[  FAILED  \] [^ ]+ \(/ { context = 1 }
  on && context > 0 && printed < 40 { print "   " $0; printed++; context-- }
  END { flush() }
' "$log"
