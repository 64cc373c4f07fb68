#!/usr/bin/env bash
# postgres.sh start DIR | stop DIR: a private PostgreSQL server for the tests and benchmarks.
# start creates a cluster in DIR/data (once), listens only on a unix socket in DIR/socket,
# and prints the address of its administrative database, for example
#   postgresql://quizmint:SECRET@/postgres?host=/tmp/x/socket&port=5432
# The password is made up per cluster and kept in DIR (mode 0600); nothing else can connect.
# The server never runs as root (initdb refuses to): when started by root it runs as the
# unprivileged user quizmint-test, created here if missing. stop shuts it down and waits.
set -euo pipefail

action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

bin=${QUIZMINT_PG_BIN:-}
if [ -z "$bin" ]; then
  for candidate in /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/pg_ctl" ] && bin=$candidate
  done
fi
if [ -z "$bin" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "postgres.sh: no PostgreSQL server found (Debian package postgresql)" >&2
  exit 1
fi

owner=$(id -un)
as_owner() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
  owner=quizmint-test
  if ! id "$owner" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$owner"
  fi
  as_owner() { runuser -u "$owner" -- "$@"; }
fi

port=5432
data="$dir/data"
socket="$dir/socket"

case "$action" in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  data="$dir/data"
  socket="$dir/socket"
  if [ ! -f "$data/PG_VERSION" ]; then
    mkdir -p "$data" "$socket"
    chmod 0700 "$dir" "$data" "$socket"
    chown "$owner" "$dir" "$data" "$socket"
    secret=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
    umask 077
    printf '%s\n' "$secret" >"$dir/password"
    chown "$owner" "$dir/password"
    as_owner "$bin/initdb" -D "$data" -U quizmint --pwfile="$dir/password" \
      --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    # Only the socket in its private folder; no TCP. Durability as in production (fsync on),
    # but a test cluster needs little memory and should not wait long at a checkpoint.
    cat >>"$data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$socket'
unix_socket_permissions = 0700
port = $port
max_connections = 200
shared_buffers = 64MB
dynamic_shared_memory_type = mmap
logging_collector = off
CONF
  fi
  if ! as_owner "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 start >/dev/null || {
      tail -20 "$dir/server.log" >&2
      exit 1
    }
  fi
  secret=$(cat "$dir/password")
  echo "postgresql://quizmint:$secret@/postgres?host=$socket&port=$port"
  ;;
stop)
  if [ -f "$data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null
  fi
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
