#!/usr/bin/env bash
# Runs one test program on an X server of its own: CTest starts the window
# tests through this (cor_test's OWN_DISPLAY), one Xvfb per test process,
# stopped when the program ends. Test programs side by side on one server
# take each other's keyboard focus and pointer grabs, and a loaded server
# turns connections away; on a server of its own a test meets only its own
# windows. The program's exit status is this script's.
#
# Listing the tests (gtest's --gtest_list_tests, at discovery) draws
# nothing: it takes the display there is, and a server of its own only where
# there is none (a program's main may open its application object first).
# Without Xvfb, or when it does not start, the program runs on the display it
# was given (DISPLAY as it stands), as it does when started by hand.
set -u

if [ -n "${DISPLAY:-}" ]; then
  for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
  done
fi
command -v Xvfb >/dev/null 2>&1 || exec "$@"

# Xvfb picks a free display number and writes it to the descriptor given,
# once it accepts connections; it ends (closing the pipe) if it cannot start.
# It is sent SIGTERM when this script ends, however it ends.
pdeathsig=()
command -v setpriv >/dev/null 2>&1 && pdeathsig=(setpriv --pdeathsig TERM --)
exec {numbers}< <(exec "${pdeathsig[@]}" Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
number=""
read -r number <&"$numbers"
exec {numbers}<&-
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "own_display.sh: Xvfb did not start; running on DISPLAY=${DISPLAY:-(none)}" >&2
  exec "$@"
fi
trap 'kill -TERM "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null' EXIT

# In the foreground, so that the program's signals are as CTest gave them
# (a background job of a script would ignore SIGINT, and so would every
# program it starts).
unset WAYLAND_DISPLAY
DISPLAY=":$number" "$@"
