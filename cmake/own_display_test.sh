#!/usr/bin/env bash
# The window tests' launcher (own_display.sh): a program run through it draws
# on an X server of its own, one per run even for runs side by side, gets its
# exit status back, and the server is gone once the run ends; listing the
# tests keeps the display it is given. Usage: own_display_test.sh LAUNCHER WORK
set -u
launcher=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The program's side: its DISPLAY, the launcher's Xvfb (its sibling, a child
# of the launcher), and whether an OpenGL client draws there.
cat >"$work/probe.sh" <<'EOF'
#!/usr/bin/env bash
out=$1
other=${2:-}
xvfb=$(ps -o pid=,comm= --ppid "$PPID" | awk '$2 == "Xvfb" { print $1 }')
gl=no
glxinfo -B >/dev/null 2>&1 && gl=yes
printf '%s %s %s\n' "${DISPLAY:-none}" "${xvfb:-none}" "$gl" >"$out.part"
mv "$out.part" "$out"
# Side by side: this run ends only once the other one has its display too.
if [ -n "$other" ]; then
  while [ ! -e "$other" ]; do sleep 0.05; done
fi
exit 7
EOF
chmod +x "$work/probe.sh"

# Two runs at once, each on the display the test was given as well.
DISPLAY=":given" "$launcher" "$work/probe.sh" "$work/a" "$work/b" &
first=$!
DISPLAY=":given" "$launcher" "$work/probe.sh" "$work/b" "$work/a" &
second=$!
wait "$first"
status_a=$?
wait "$second"
status_b=$?
read -r display_a xvfb_a gl_a <"$work/a"
read -r display_b xvfb_b gl_b <"$work/b"
[ "$status_a" -eq 7 ] && [ "$status_b" -eq 7 ] || fail "exit status $status_a and $status_b, not the program's 7"
for run in "a $display_a $xvfb_a $gl_a" "b $display_b $xvfb_b $gl_b"; do
  set -- $run
  [[ "$2" =~ ^:[0-9]+$ ]] || fail "run $1 drew on '$2', not a display of its own"
  [ "$3" != none ] || fail "run $1 found no Xvfb beside it"
  [ "$4" = yes ] || fail "run $1: no OpenGL client could draw on $2"
  if [ "$3" != none ] && kill -0 "$3" 2>/dev/null; then fail "run $1: its Xvfb ($3) outlived the run"; fi
done
[ "$display_a" != "$display_b" ] || fail "both runs side by side shared $display_a"

# Listing the tests draws nothing: the display given is kept.
listed=$(DISPLAY=":given" "$launcher" bash -c 'echo "$DISPLAY"' --gtest_list_tests)
[ "$listed" = ":given" ] || fail "listing the tests ran on '$listed', not on the display given"

[ "$failures" -eq 0 ] && echo "own_display: all cases hold"
exit $((failures > 0))
