#!/bin/sh
# with-keyring.sh [--locked | --silent SERVICE] COMMAND...: runs COMMAND in a home folder and a
# D-Bus session bus of its own, with gnome-keyring-daemon as the Secret Service on that bus:
# unlocked with a test password, or (--locked) with its keyring left locked, so that it cannot
# store anything; or (--silent) with SERVICE holding the Secret Service's name and never
# answering.
set -eu
mode=unlocked
silent=
if [ "${1:-}" = --locked ]; then
  mode=locked
  shift
elif [ "${1:-}" = --silent ]; then
  mode=silent
  silent=$2
  shift 2
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/quizmint-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL
dbus-run-session -- sh -c '
  mode=$1 silent=$2; shift 2
  if [ "$mode" = unlocked ]; then
    printf "quizmint-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  elif [ "$mode" = locked ]; then
    gnome-keyring-daemon --start --components=secrets >/dev/null
  else
    fifo=$HOME/silent.ready
    mkfifo "$fifo"
    "$silent" >"$fifo" &
    service=$!
    read -r ready <"$fifo"
    [ "$ready" = ready ]
  fi
  status=0
  "$@" || status=$?
  # Nothing of the session outlives it: the silent service would keep waiting.
  [ -z "${service:-}" ] || kill "$service"
  exit "$status"
' sh "$mode" "$silent" "$@"
