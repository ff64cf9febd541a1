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

cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
