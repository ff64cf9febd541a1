#!/bin/sh
# Runs a test program (the arguments) with a Secret Service of its own: run
# under dbus-run-session, on that private session bus it starts
# gnome-keyring-daemon with a fresh, unlocked keyring in a temporary folder,
# so the program's secrets never reach the user's keyring. The variable
# ATELIER_TEST_SECRET_SERVICE tells the program that the service is its own.
# Usage: dbus-run-session -- sh with_secret_service.sh PROGRAM [ARGUMENTS...]
if [ -z "$DBUS_SESSION_BUS_ADDRESS" ]; then
  echo "with_secret_service.sh: no session bus; run it under dbus-run-session" >&2
  exit 2
fi
for tool in gnome-keyring-daemon gdbus; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with_secret_service.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done
home=$(mktemp -d "${TMPDIR:-/tmp}/atelier-keyring-XXXXXX") || exit 2
daemon_pid=
cleanup() {
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/data" "$home/config" "$home/run"
chmod 700 "$home/run"
# The keyring's password comes on standard input; the daemon forks once it
# owns its name on the bus.
printf 'atelier-test-keyring' | HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_RUNTIME_DIR="$home/run" gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 2
daemon_pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets 2>/dev/null |
  sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
ATELIER_TEST_SECRET_SERVICE=1 "$@"
