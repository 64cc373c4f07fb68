#!/usr/bin/env bash
# cluster.sh start DIR [options] | stop DIR | status DIR
#
# The whole cluster on one machine, every part in its own folder under DIR: a private
# PostgreSQL (scripts/postgres.sh), the message bus (nats-server, loopback only, with a token),
# the quizmint-server nodes on loopback ports chosen by the system, and HAProxy in TCP mode in
# front of them on the address the client dials. start prints the balancer's address and
# waits until a client can log in through it; stop ends every part by the PID it recorded,
# newest first, and waits for each.
#
# start-node DIR N starts node N again (after it was killed) on the port it had.
#
# Options of start:
#   --listen ADDR:PORT   the balancer's address (default 127.0.0.1:1250); port 0 is a free port
#                        of ADDR, drawn again when another program takes it first
#   --nodes N            how many server nodes (default 3)
#   --server FILE        the quizmint-server program (default build/server/quizmint-server)
#   --demo               the first node creates the demo accounts (alice, bob, carol)
#   --                   everything after it goes to every node (--buyin-seconds 5, ...)
#
# The database password and the bus token are made up per cluster and kept in DIR (mode
# 0600); the nodes get them through their environment, never on a command line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

action=${1:-}
dir=${2:-}
[ -n "$action" ] && [ -n "$dir" ] || usage
shift 2

# Ends the process in PIDFILE (if it still runs) and waits for it: TERM, then KILL after a while.
stop_pid() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file" 2>/dev/null || true)
  rm -f "$file"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
}

stop_all() {
  local d=$1
  [ -d "$d" ] || return 0
  stop_pid "$d/haproxy/haproxy.pid"
  for node in "$d"/node*/; do
    [ -d "$node" ] && stop_pid "$node/server.pid"
  done
  stop_pid "$d/bus/bus.pid"
  "$root/scripts/postgres.sh" stop "$d/pg" || true
}

# Waits until HOST:PORT accepts a connection.
wait_port() {
  local host=$1 port=$2 tries=${3:-100}
  for _ in $(seq 1 "$tries"); do
    if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Starts node N's recorded command in the background. What the cluster starts outlives this
# script, so it holds nothing of the caller's: input from /dev/null, output into its own log
# in DIR (a caller reading this script's output through a pipe, as `| tee` does, would
# otherwise wait until the cluster stops).
launch_node() {
  local nd=$dir/node$1
  rm -f "$nd/server.log"
  "$nd/run" </dev/null >>"$nd/server.log" 2>&1 &
  echo $! >"$nd/server.pid"
  disown
}

secret() { head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

# A port of HOST's that nothing answers on, from the system's range of ephemeral ports. The
# shell cannot have the system pick one and hold it, so a port is drawn at random; what takes it
# between the draw and the balancer's bind makes that bind fail, and the caller draws again.
draw_port() {
  local host=$1 low=49152 high=65535 port
  [ -r /proc/sys/net/ipv4/ip_local_port_range ] &&
    read -r low high </proc/sys/net/ipv4/ip_local_port_range
  for _ in $(seq 1 50); do
    port=$(( low + $(od -An -N4 -tu4 /dev/urandom | tr -d ' ') % (high - low + 1) ))
    if ! (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

case "$action" in
stop)
  stop_all "$dir"
  exit 0
  ;;
start-node)
  # A node that was stopped (or killed) runs again with its old command and port; the
  # balancer's health checks take it back.
  n=${1:-}
  [ -x "$dir/node$n/run" ] || { echo "cluster.sh: no node$n in $dir" >&2; exit 1; }
  port=$(cat "$dir/node$n/port.kept")
  sed -i "s/--listen 127.0.0.1:[0-9]*/--listen 127.0.0.1:$port/" "$dir/node$n/run"
  launch_node "$n"
  for _ in $(seq 1 300); do
    grep -q '^listening on' "$dir/node$n/server.log" 2>/dev/null && exit 0
    kill -0 "$(cat "$dir/node$n/server.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "cluster.sh: node$n did not start" >&2
  tail -20 "$dir/node$n/server.log" >&2
  exit 1
  ;;
status)
  for file in "$dir"/haproxy/haproxy.pid "$dir"/node*/server.pid "$dir"/bus/bus.pid; do
    [ -f "$file" ] || continue
    if kill -0 "$(cat "$file")" 2>/dev/null; then echo "running: $file"; else echo "gone: $file"; fi
  done
  exit 0
  ;;
start) ;;
*) usage ;;
esac

listen=127.0.0.1:1250
nodes=3
server=$root/build/server/quizmint-server
demo=()
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
  --listen) listen=$2; shift 2 ;;
  --nodes) nodes=$2; shift 2 ;;
  --server) server=$2; shift 2 ;;
  --demo) demo=(--demo); shift ;;
  --) shift; extra=("$@"); break ;;
  *) echo "cluster.sh: unknown option $1" >&2; usage ;;
  esac
done
case "$nodes" in ''|*[!0-9]*) echo "cluster.sh: --nodes needs a number" >&2; exit 2 ;; esac
[ -x "$server" ] || { echo "cluster.sh: no server program $server (build it first)" >&2; exit 1; }
for tool in nats-server haproxy; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "cluster.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
PATH=$PATH:/usr/sbin

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# The PostgreSQL folder must be reachable by the unprivileged user it runs as.
chmod 0755 "$dir"
trap 'stop_all "$dir"' ERR

# -- the database --------------------------------------------------------------------------
admin=$("$root/scripts/postgres.sh" start "$dir/pg")
pgpassword=$(cat "$dir/pg/password")
socket=$dir/pg/socket
if ! psql "$admin" -Atqc "SELECT 1 FROM pg_database WHERE datname = 'quizmint'" | grep -q 1; then
  psql "$admin" -qc "CREATE DATABASE quizmint" >/dev/null
fi
database="postgresql://quizmint@/quizmint?host=$socket&port=5432"
# For the operator's commands (books, credit, payout), with PGPASSWORD from pg/password.
echo "$database" >"$dir/database"

# -- the bus -------------------------------------------------------------------------------
mkdir -p "$dir/bus"
chmod 0700 "$dir/bus"
umask 077
[ -f "$dir/bus/token" ] || secret >"$dir/bus/token"
token=$(cat "$dir/bus/token")
cat >"$dir/bus/nats.conf" <<CONF
listen: 127.0.0.1:-1
authorization { token: "$token" }
max_payload: 8MB
# A node reading a burst for its players may fall behind for a moment.
max_pending: 256MB
write_deadline: "10s"
CONF
rm -f "$dir"/bus/*.ports
# Without -l it logs to its standard error, which goes to bus.log here.
nats-server -c "$dir/bus/nats.conf" --ports_file_dir "$dir/bus" -P "$dir/bus/bus.pid" \
  </dev/null >"$dir/bus/bus.log" 2>&1 &
disown
busport=
for _ in $(seq 1 100); do
  ports=$(cat "$dir"/bus/*.ports 2>/dev/null || true)
  busport=$(printf '%s' "$ports" | grep -oE 'nats://127\.0\.0\.1:[0-9]+' | head -1 | sed 's/.*://' || true)
  [ -n "$busport" ] && break
  sleep 0.1
done
[ -n "$busport" ] || { echo "cluster.sh: the bus did not start" >&2; cat "$dir/bus/bus.log" >&2; false; }
umask 022

# -- the nodes -----------------------------------------------------------------------------
questions=$(dirname "$server")/questions.json
backends=
start_node() {
  local i=$1 nd=$dir/node$1 arg
  shift
  mkdir -p "$nd"
  # Its command, kept so that `cluster.sh start-node` brings it back as it was; the secrets
  # stay in their files.
  {
    echo '#!/usr/bin/env bash'
    echo "cd $(printf '%q' "$nd")"
    echo "PGPASSWORD=\$(cat $(printf '%q' "$dir/pg/password")) QUIZMINT_BUS_TOKEN=\$(cat $(printf '%q' "$dir/bus/token")) \\"
    printf 'exec %q --listen 127.0.0.1:0 --db %q --node node%s --bus %q --proxy-protocol --questions %q' \
      "$server" "$database" "$i" "nats://127.0.0.1:$busport" "$questions"
    for arg in "$@" "${extra[@]}"; do printf ' %q' "$arg"; done
    echo ' </dev/null >>server.log 2>&1'
  } >"$nd/run"
  chmod 0700 "$nd/run"
  rm -f "$nd/port"
  launch_node "$i"
}
# The first node alone sets the database up (and the demo accounts, once), the others after it.
wait_node() {
  local i=$1 nd=$dir/node$1 port=
  for _ in $(seq 1 300); do
    port=$(grep -oE '^listening on 127\.0\.0\.1:[0-9]+' "$nd/server.log" 2>/dev/null | sed 's/.*://' || true)
    [ -n "$port" ] && break
    kill -0 "$(cat "$nd/server.pid")" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "cluster.sh: node$i did not start" >&2; tail -20 "$nd/server.log" >&2; return 1; }
  echo "$port" >"$nd/port"
  echo "$port" >"$nd/port.kept"
  # The nodes learn each client's own address from the PROXY line, so that limits and
  # lockouts per address still work behind the balancer.
  backends+="    server node$i 127.0.0.1:$port send-proxy check inter 1s fall 2 rise 1"$'\n'
}
start_node 1 "${demo[@]}" --bot-key "$dir/node1/bots.key"
wait_node 1
for i in $(seq 2 "$nodes"); do start_node "$i"; done
for i in $(seq 2 "$nodes"); do wait_node "$i"; done

# -- the balancer --------------------------------------------------------------------------
mkdir -p "$dir/haproxy"
host=${listen%:*}
fport=${listen##*:}
# Port 0: drawn here, and drawn again (a few times) when the bind finds it taken.
draws=1
[ "$fport" = 0 ] && draws=20
# Two descriptors a player (its side and the node's), within what this shell may open.
fdmax=$(ulimit -Hn)
[ "$fdmax" = unlimited ] && fdmax=1048576
maxconn=$(( (fdmax - 200) / 2 ))
[ "$maxconn" -gt 100000 ] && maxconn=100000
# The balancer's settings, for the address in $listen.
write_config() {
cat >"$dir/haproxy/haproxy.cfg" <<CONF
# Written by cluster.sh start; rewritten at each start.
global
    maxconn $maxconn

defaults
    mode tcp
    timeout connect 5s
    # A player's connection lives for hours and is quiet between questions.
    timeout client 2h
    timeout server 2h
    timeout client-fin 30s
    timeout server-fin 30s

frontend quizmint
    bind $listen
    maxconn $maxconn
    default_backend nodes

backend nodes
    balance leastconn
    # A node that stops answering its checks gets no new players; those it had reconnect.
    option tcp-check
    default-server check-send-proxy
    # A node that has just died refuses the connection: the next try goes to another.
    retries 2
    option redispatch
$backends
CONF
}
for draw in $(seq 1 "$draws"); do
  if [ "$draws" -gt 1 ]; then
    fport=$(draw_port "$host") || { echo "cluster.sh: no free port on $host" >&2; false; }
    listen=$host:$fport
  fi
  write_config
  haproxy -c -q -f "$dir/haproxy/haproxy.cfg" >/dev/null
  if haproxy -D -f "$dir/haproxy/haproxy.cfg" -p "$dir/haproxy/haproxy.pid" </dev/null \
    >"$dir/haproxy/haproxy.log" 2>&1; then
    break
  fi
  if [ "$draw" -lt "$draws" ] && grep -q 'cannot bind socket' "$dir/haproxy/haproxy.log"; then
    continue
  fi
  cat "$dir/haproxy/haproxy.log" >&2
  false
done
wait_port "$host" "$fport" 100 || { echo "cluster.sh: the balancer does not answer on $listen" >&2; false; }
trap - ERR
echo "$listen"
