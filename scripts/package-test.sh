#!/usr/bin/env bash
# package-test.sh BUILD_DIR [SHOTS_DIR]: builds the Debian packages in BUILD_DIR, checks them
# (lintian, the menu entry, the AppStream metainfo, the service unit, the icons), unpacks them
# into a staging root and plays the installed programs against each other: the packaged
# server from the staging root, and the packaged client as an unprivileged user under Xvfb,
# with a desktop keyring on a private session bus, logging in as a demo player. With
# SHOTS_DIR (and ImageMagick's import), the client's screen before and after the login is
# saved there as installed-login.png and installed-playing.png.
set -euo pipefail
build=$(cd "$1" && pwd)
shots=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/quizmint-package-XXXXXX")
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package test: $*" >&2; exit 1; }

echo "-- packages"
(cd "$build" && rm -f ./*.deb && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
client_deb=$(ls "$build"/quizmint_*.deb)
server_deb=$(ls "$build"/quizmint-server_*.deb)
dpkg-deb -f "$client_deb" Depends | grep -q 'libqt6widgets6' || fail "client dependencies not computed"
dpkg-deb -f "$server_deb" Depends | grep -q 'libqt6sql6 ' || fail "server dependencies not computed"
dpkg-deb -f "$server_deb" Depends | grep -q 'libprometheus-cpp-core' ||
  fail "the server package does not depend on its metrics library"
lintian --fail-on error --tag-display-limit 0 "$client_deb" "$server_deb" 2>&1 | grep -v 'root privileges' |
  tee "$work/lintian.log" || true
# The client's connection module is no shared library: nothing of the package runs ldconfig.
! grep -q 'ldconfig' "$work/lintian.log" || fail "the packages call ldconfig"
dpkg-deb -c "$client_deb" >"$work/client-files.txt"
grep -q '/usr/lib/[^/]*/quizmint/quizmint-tcp.so$' "$work/client-files.txt" ||
  fail "the connection module is not in the package's own library folder"
grep -q '/usr/lib/[^/]*/quizmint/quizmint-secrets.so$' "$work/client-files.txt" ||
  fail "the secret store's module is not in the package's own library folder"
grep -q '/usr/lib/[^/]*/quizmint/quizmint-svg.so$' "$work/client-files.txt" ||
  fail "the artwork's module is not in the package's own library folder"
# The libraries only the modules link are the package's dependencies all the same.
dpkg-deb -f "$client_deb" Depends | grep -q 'libsodium' ||
  fail "the client package does not depend on libsodium"
dpkg-deb -f "$client_deb" Depends | grep -q 'libqt6keychain' ||
  fail "the client package does not depend on QtKeychain"
dpkg-deb -f "$client_deb" Depends | grep -q 'libqt6svg6' ||
  fail "the client package does not depend on QtSvg"
lintian --fail-on error "$client_deb" "$server_deb" >/dev/null 2>&1 || fail "lintian reports errors"

stage=$work/stage
mkdir -p "$stage"
dpkg-deb -x "$client_deb" "$stage"
dpkg-deb -x "$server_deb" "$stage"

echo "-- installed files"
desktop-file-validate "$stage/usr/share/applications/com.quizmint.Quizmint.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/com.quizmint.Quizmint.metainfo.xml" >/dev/null
for size in 16 22 24 32 48 64 128 256 512; do
  png=$stage/usr/share/icons/hicolor/${size}x${size}/apps/com.quizmint.Quizmint.png
  file "$png" | grep -q "PNG image data, $size x $size" || fail "icon $size: $(file "$png")"
done
[ -f "$stage/usr/share/icons/hicolor/scalable/apps/com.quizmint.Quizmint.svg" ] || fail "no scalable icon"
[ -f "$stage/usr/share/quizmint/QUIZMINTHELPFILE.HLP" ] || fail "no help file"
unit=$stage/usr/lib/systemd/system/quizmint-server.service
for option in 'User=quizmint' 'StateDirectory=quizmint' 'Restart=on-failure' \
  'ProtectSystem=strict' 'NoNewPrivileges=yes'; do
  grep -qx "$option" "$unit" || fail "service unit lacks $option"
done
if command -v systemd-analyze >/dev/null; then
  # The unit as it will run: only its program is not installed on this machine.
  faults=$(systemd-analyze verify "$unit" 2>&1 | grep -v 'quizmint-server is not executable' || true)
  [ -z "$faults" ] || fail "systemd-analyze: $faults"
fi

echo "-- the installed server"
# A loopback address of this run's own: the client's port is fixed at 1250.
address=127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))
"$stage/usr/bin/quizmint-server" --demo --listen "$address:1250" --db "$work/server.db" \
  >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on\|listening on' "$work/server.log" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log"; fail "the server did not start"; }
  sleep 0.1
done
grep -q 'event=start .*bank=.*/usr/share/quizmint-server/questions.json' "$work/server.log" ||
  { cat "$work/server.log"; fail "the server did not find its installed question bank"; }

echo "-- the installed client, as an unprivileged user"
user=nobody
group=$(id -gn nobody)
home=$work/home
mkdir -p "$home/.config/quizmint" "$home/.local/share/quizmint"
# What a player who used the client before left: the server's address in the configuration
# folder, the last login (with a password line from before sealing) in the data folder.
printf '%s\r\n' "$address" >"$home/.config/quizmint/ip.txt"
printf 'alice\r\nalice\r\nFree (Practice)\r\n' >"$home/.local/share/quizmint/login.dat"
mkdir -p "$work/user"
chown -R "$user:$group" "$home" "$work/user"
chmod 755 "$work"

cat >"$work/session.sh" <<'SESSION'
#!/bin/sh
# Inside the user's X and D-Bus session: a keyring, the client, a login at its panel.
set -eu
stage=$1 work=$2 shots=$3
snap() {
  if [ -n "$shots" ] && command -v import >/dev/null; then
    import -window root "$work/user/$1.png" || true
  fi
}
printf 'quizmint-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$stage/usr/games/quizmint" >"$work/user/client.log" 2>&1 &
client=$!
window=$(timeout 30 xdotool search --sync --name '^Welcome to Quizmint!$' | head -n 1)
# The prompt types itself, then the user name has the focus; the login was filled in.
sleep 2
snap installed-login
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Tab Tab Tab space
title=
for _ in $(seq 100); do
  title=$(xdotool getwindowname "$window")
  case $title in *alice*) break ;; esac
  sleep 0.1
done
echo "title: $title"
sleep 1
snap installed-playing
kill "$client"
wait "$client" || true
secret-tool lookup server quizmint user secretbox-key >/dev/null && echo "keyring: key stored"
SESSION
chmod 755 "$work/session.sh"
(cd "$work" && setpriv --reuid="$user" --regid="$group" --clear-groups \
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" \
  sh -c 'mkdir -p "$HOME/run" && chmod 700 "$HOME/run" &&
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" dbus-run-session -- sh "$@"' \
  sh "$work/session.sh" "$stage" "$work" "$shots") >"$work/session.log" 2>&1 || true

show() { echo "== session"; cat "$work/session.log"; echo "== client"; cat "$work/user/client.log" 2>/dev/null; echo "== server"; cat "$work/server.log"; }
grep -q 'event=login result=ok account=alice' "$work/server.log" || { show; fail "the installed client did not log in"; }
grep -q '^title: .*alice' "$work/session.log" || { show; fail "the window does not name the player"; }
grep -q '^keyring: key stored' "$work/session.log" || { show; fail "the sealing key is not in the keyring"; }
[ ! -e "$home/.config/quizmint/secretbox.key" ] || fail "the sealing key was written to a file"
[ ! -e "$stage/usr/games/login.dat" ] || fail "the login was written beside the installed client"
sed -n 2p "$home/.local/share/quizmint/login.dat" | grep -q '^sodium-secretbox-v1:' ||
  fail "the remembered password is not sealed"
if grep -q 'alice' <(sed -n 2p "$home/.local/share/quizmint/login.dat"); then
  fail "the password is in the clear"
fi
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp "$work"/user/installed-*.png "$shots"/ 2>/dev/null || true
fi
echo "package test: ok ($(basename "$client_deb"), $(basename "$server_deb"))"
