#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts our game server with the demo
# accounts (alice, bob and carol, passwords equal to the names) on 127.0.0.1:1250 and two demo
# opponents in the "$2.20/$4.00" room, opens the client on it, and stops everything when the
# client exits.
#   run.sh [--no-bots]    --no-bots: no opponents; play against a second client instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

bots=yes
for arg in "$@"; do
  case "$arg" in
    --no-bots) bots=no ;;
    *) echo "usage: $0 [--no-bots]" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQUIZMINT_TESTS=OFF -DQUIZMINT_BENCH=OFF

server="$build/server/quizmint-server"
client="$build/app/quizmint"
bots_program="$build/bots/quizmint-bots"
db="$build/quizmint-demo.sqlite"
key="$build/quizmint-demo.botkey"

if (exec 3<>/dev/tcp/127.0.0.1/1250) 2>/dev/null; then
  echo "Port 1250 on 127.0.0.1 is already in use; stop whatever listens there first." >&2
  exit 1
fi

"$server" --demo --bots 8 --bot-key "$key" --listen 127.0.0.1:1250 --db "$db" &
server_pid=$!
bots_pid=
trap 'for p in $bots_pid $server_pid; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done' EXIT

# A first start creates the database and hashes the demo passwords: allow it 30 seconds.
listening=no
for _ in $(seq 1 300); do
  if (exec 3<>/dev/tcp/127.0.0.1/1250) 2>/dev/null; then listening=yes; break; fi
  if ! kill -0 "$server_pid" 2>/dev/null; then echo "The server did not start." >&2; exit 1; fi
  sleep 0.1
done
if [ "$listening" = no ]; then
  echo "The server runs but does not answer on 127.0.0.1:1250." >&2
  exit 1
fi

echo "Server ready. Log in as alice / alice (or bob / bob, carol / carol)."
if [ "$bots" = yes ]; then
  "$bots_program" --key "$key" --server 127.0.0.1:1250 --count 2 --room '$2.20/$4.00' \
    >"$build/quizmint-bots.log" 2>&1 &
  bots_pid=$!
  echo 'Two demo opponents (bot1, bot2) play in the "$2.20/$4.00" room: pick it and buy in.'
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$client"
else
  echo "No display found: running the client on a virtual X display (xvfb-run)." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" "$client"
fi
