#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the tree and runs every test.
# Extra arguments go to ctest (for example: ./test.sh -L llog).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

cor_setup
cor_configure
cor_build
cor_start_display

root=$PWD
cd "$BUILD_DIR"
mkdir -p Testing
rc=0
ctest --output-on-failure -j"$(nproc)" "$@" 2>&1 | tee Testing/ctest-output.log || rc=$?
# A failing test's reasons are far above the summary in a long log: its
# failure lines are repeated here, at the end, where a reader looks first.
if [ "$rc" -ne 0 ]; then
  "$root/scripts/failure-digest.sh" Testing/ctest-output.log || true
fi
exit "$rc"
