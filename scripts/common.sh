# Shared steps of run.sh and test.sh. Source it from the repository root.

BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}

cor_setup() {
  if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; then
    scripts/install-deps.sh
  else
    echo "setup: not root and no sudo; assuming the packages are installed"
  fi
  # The detector and saliency networks, fetched (and the detector converted)
  # into the build tree, their installed files checked on every run; without
  # them the program runs as before (the script says what failed).
  scripts/fetch-detector.sh "$BUILD_DIR" || true
  export CCACHE_DIR=${CCACHE_DIR:-${HOME:-/root}/.cache/ccache}
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
  # Paths relative to the checkout, so clones and worktrees share hits.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
}

cor_configure() {
  local args=(-G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE")
  [ -n "${SANITIZE:-}" ] && args+=(-DSANITIZE="$SANITIZE")
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" "${args[@]}" ${CMAKE_ARGS:-}
  elif [ -n "${CMAKE_ARGS:-}${SANITIZE:-}" ]; then
    cmake -S . -B "$BUILD_DIR" "${args[@]}" ${CMAKE_ARGS:-}
  fi
}

cor_build() {
  # A whole build takes about 16 GB (ccache keeps up to CCACHE_MAXSIZE more);
  # a full disk would otherwise show only as a failing link.
  local free_kb
  free_kb=$(df -Pk "$BUILD_DIR" 2>/dev/null | awk 'NR == 2 { print $4 }')
  if [ -n "$free_kb" ] && [ "$free_kb" -lt 15625000 ]; then
    echo "setup: only $((free_kb * 1024 / 1000000000)) GB free for $BUILD_DIR; a whole build needs about 16 GB" >&2
  fi
  mkdir -p "$BUILD_DIR"
  cmake --build "$BUILD_DIR" -j"$(nproc)" 2>&1 | tee "$BUILD_DIR/build.log"
  cor_check_build_log "$BUILD_DIR/build.log"
}

# The build keeps no compiler warning: every "FILE:LINE: warning:" line of
# the build's output (ccache replays a cached compile's warnings, so a fresh
# build folder sees them all) fails the run, listed once each. A sanitizer
# build is not held to it (the sanitizers add diagnostics of their own).
cor_check_build_log() {
  [ -n "${SANITIZE:-}" ] && return 0
  local warnings
  warnings=$(grep -E '^[^ ]+:[0-9]+(:[0-9]+)?: warning: ' "$1" | sort -u || true)
  [ -z "$warnings" ] && return 0
  echo "build: $(printf '%s\n' "$warnings" | wc -l) compiler warning(s); the build keeps none:" >&2
  printf '%s\n' "$warnings" >&2
  return 1
}

# GL tests draw for real under Xvfb. Start one when there is no display.
cor_start_display() {
  if [ -n "${DISPLAY:-}" ]; then
    local d=${DISPLAY#*:}
    d=${d%%.*}
    [ -S "/tmp/.X11-unix/X${d}" ] && return
  fi
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "setup: Xvfb missing" >&2
    return 1
  fi
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    # -noreset: by default the server resets when its last client leaves,
    # and a program connecting at that moment is turned away ("could not
    # connect to display"); with tests starting and ending side by side
    # that moment comes round often enough to fail one now and then.
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    COR_XVFB_PID=$!
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X${n}" ] && break
      kill -0 "$COR_XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$COR_XVFB_PID" 2>/dev/null; then
      export DISPLAY=":$n"
      trap 'kill $COR_XVFB_PID 2>/dev/null || true' EXIT
      return
    fi
  done
  echo "setup: could not start Xvfb" >&2
  return 1
}
