#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts our game server with the demo
# accounts (alice, bob and carol, passwords equal to the names) on 127.0.0.1:1250, opens the
# client on it, and stops the server when the client exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQUIZMINT_TESTS=OFF -DQUIZMINT_BENCH=OFF

server="$build/server/quizmint-server"
client="$build/app/quizmint"
db="$build/quizmint-demo.sqlite"

if (exec 3<>/dev/tcp/127.0.0.1/1250) 2>/dev/null; then
  echo "Port 1250 on 127.0.0.1 is already in use; stop whatever listens there first." >&2
  exit 1
fi

"$server" --demo --listen 127.0.0.1:1250 --db "$db" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/1250) 2>/dev/null; then break; fi
  if ! kill -0 "$server_pid" 2>/dev/null; then echo "The server did not start." >&2; exit 1; fi
  sleep 0.1
done

echo "Server ready. Log in as alice / alice (or bob / bob, carol / carol)."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$client"
else
  echo "No display found: running the client on a virtual X display (xvfb-run)." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" "$client"
fi
