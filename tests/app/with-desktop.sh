#!/bin/sh
# with-desktop.sh COMMAND...: runs COMMAND on a desktop of its own: an X server (Xvfb, on a
# display number it finds free), a window manager (openbox, which keeps the windows' EWMH state
# such as _NET_WM_STATE_DEMANDS_ATTENTION) and a D-Bus session bus, all in a temporary folder
# and all stopped when COMMAND has ended.
set -eu
dir=$(mktemp -d "${TMPDIR:-/tmp}/quizmint-desktop-XXXXXX")
pids=
stop() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 1' INT TERM
mkdir -p "$dir/home/.config" "$dir/run"
chmod 700 "$dir/run"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_RUNTIME_DIR="$dir/run"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER

# Waits until FILE holds a line (a server's announcement); fails after ten seconds.
announced() {
  i=0
  while [ ! -s "$1" ] || ! grep -q . "$1"; do
    i=$((i + 1))
    [ "$i" -le 200 ] || { echo "with-desktop.sh: $2 did not start" >&2; cat "$dir"/*.log >&2; exit 1; }
    sleep 0.05
  done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
pids="$pids $!"
announced "$dir/display" Xvfb
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY

dbus-daemon --session --nofork --address="unix:path=$dir/bus" --print-address=3 \
  3>"$dir/bus.address" >"$dir/dbus.log" 2>&1 &
pids="$pids $!"
announced "$dir/bus.address" dbus-daemon
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/bus.address")
export DBUS_SESSION_BUS_ADDRESS

openbox --sm-disable >"$dir/openbox.log" 2>&1 &
pids="$pids $!"
# The window manager is up once it has named itself on the root window.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1))
  [ "$i" -le 200 ] || { echo "with-desktop.sh: openbox did not start" >&2; cat "$dir/openbox.log" >&2; exit 1; }
  sleep 0.05
done

status=0
"$@" || status=$?
exit "$status"
