#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests.
#
#   pg-test.sh start DIR   creates the cluster in DIR (once) and starts it;
#                          prints the URI of its database fmdeo_test
#   pg-test.sh stop DIR    stops it; nothing to do when it is not running
#   pg-test.sh standby DIR PRIMARY_DIR
#                          creates in DIR (once) a hot standby of the running
#                          cluster of PRIMARY_DIR (pg_basebackup -R: it
#                          streams the primary's changes by its socket;
#                          hot_standby_feedback on, as a standby for reports
#                          is set) and starts it; prints the URI of its
#                          fmdeo_test
#
# The server listens on a unix socket in DIR only (no TCP), with fsync off.
# The socket trusts the role postgres: only postgres and root can reach it,
# since DIR is postgres's own, mode 0700. Every other role logs in with a
# password (scram-sha-256), so tests can exercise a refused password.
# Started as root, the cluster runs as the OS user postgres, which must be
# able to reach DIR (the script changes DIR alone, never the folders above
# it); started by anyone else, it runs as that user. Both commands can be
# repeated.
set -euo pipefail

readonly kDatabase=fmdeo_test
readonly kPort=5432

usage() {
  echo "usage: $0 start|stop DIR, or $0 standby DIR PRIMARY_DIR" >&2
  exit 2
}

[ $# -ge 2 ] || usage
command=$1
dir=$2
primary=${3:-}
if [ "$command" = standby ]; then [ $# -eq 3 ] || usage; else [ $# -eq 2 ] || usage; fi

bindir=
for candidate in /usr/lib/postgresql/*/bin; do
  [ -x "$candidate/pg_ctl" ] && bindir=$candidate
done
if [ -z "$bindir" ]; then
  echo "no PostgreSQL server found under /usr/lib/postgresql" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  as_owner() { runuser -u postgres -- "$@"; }
else
  owner=$(id -un)
  as_owner() { "$@"; }
fi

data_of() { echo "$1/data"; }

running() {
  local data
  data=$(data_of "$1")
  [ -f "$data/PG_VERSION" ] && as_owner "$bindir/pg_ctl" status -D "$data" >/dev/null 2>&1
}

# The owner must be able to walk down to DIR. The folders above DIR are not
# ours to change: when one of them denies the owner, say so and stop.
check_path() {
  local path=$1
  while [ "$path" != "/" ]; do
    path=$(dirname "$path")
    if ! as_owner test -x "$path"; then
      echo "$owner cannot reach $1: $path is not searchable by it;" \
        "choose a DIR that $owner can reach, such as one made by mktemp -d in /tmp" >&2
      return 1
    fi
  done
}

start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local data
  data=$(data_of "$dir")
  local log="$dir/server.log"
  local uri="postgresql:///$kDatabase?host=$dir&port=$kPort&user=postgres"

  if [ "$owner" != "$(id -un)" ]; then
    check_path "$dir" || return 1
    chown "$owner:" "$dir"
  fi
  chmod 0700 "$dir"

  if [ ! -f "$data/PG_VERSION" ]; then
    as_owner "$bindir/initdb" -D "$data" -U postgres -E UTF8 --locale=C.UTF-8 \
      --auth-local=scram-sha-256 --auth-host=reject >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      return 1
    }
    {
      echo "listen_addresses = ''"
      echo "unix_socket_directories = '$dir'"
      echo "unix_socket_permissions = 0700"
      echo "port = $kPort"
      echo "fsync = off"
      echo "synchronous_commit = off"
      echo "full_page_writes = off"
      echo "max_connections = 200"
      echo "log_min_messages = warning"
    } | as_owner tee -a "$data/postgresql.conf" >/dev/null
    # Superuser by the socket without a password, also to stream the
    # changes to a standby; every other role with one.
    printf 'local all postgres trust\nlocal replication postgres trust\nlocal all all scram-sha-256\n' |
      as_owner tee "$data/pg_hba.conf" >/dev/null
  fi

  if ! running "$dir"; then
    as_owner "$bindir/pg_ctl" start -D "$data" -l "$log" -w -t 60 >/dev/null || {
      tail -n 20 "$log" >&2 || true
      return 1
    }
  fi

  local psql=("$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$kPort" -U postgres)
  if [ -z "$("${psql[@]}" -d postgres -tAc \
    "SELECT 1 FROM pg_database WHERE datname = '$kDatabase'")" ]; then
    "${psql[@]}" -d postgres -c "CREATE DATABASE $kDatabase ENCODING 'UTF8' TEMPLATE template0" \
      >/dev/null
  fi
  echo "$uri"
}

stop() {
  [ -d "$dir" ] || return 0
  dir=$(cd "$dir" && pwd)
  if running "$dir"; then
    as_owner "$bindir/pg_ctl" stop -D "$(data_of "$dir")" -m fast -w -t 60 >/dev/null
  fi
}

standby() {
  [ -d "$primary" ] || { echo "no cluster in $primary" >&2; return 1; }
  primary=$(cd "$primary" && pwd)
  running "$primary" || { echo "the cluster of $primary is not running" >&2; return 1; }
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local data
  data=$(data_of "$dir")
  local log="$dir/server.log"
  if [ "$owner" != "$(id -un)" ]; then
    check_path "$dir" || return 1
    chown "$owner:" "$dir"
  fi
  chmod 0700 "$dir"
  if [ ! -f "$data/PG_VERSION" ]; then
    # -R writes standby.signal and the primary_conninfo that reaches the
    # primary by its socket; the copy's own socket goes in DIR (the last
    # setting of postgresql.conf wins).
    as_owner "$bindir/pg_basebackup" -h "$primary" -p "$kPort" -U postgres -D "$data" -R \
      -X stream -c fast >"$dir/basebackup.log" 2>&1 || {
      cat "$dir/basebackup.log" >&2
      return 1
    }
    {
      echo "unix_socket_directories = '$dir'"
      echo "hot_standby = on"
      # As a standby for reports is set: its reads hold the primary's
      # cleanup back, so that a long run is not cancelled by it.
      echo "hot_standby_feedback = on"
    } | as_owner tee -a "$data/postgresql.conf" >/dev/null
  fi
  if ! running "$dir"; then
    as_owner "$bindir/pg_ctl" start -D "$data" -l "$log" -w -t 60 >/dev/null || {
      tail -n 20 "$log" >&2 || true
      return 1
    }
  fi
  echo "postgresql:///$kDatabase?host=$dir&port=$kPort&user=postgres"
}

case "$command" in
  start) start ;;
  stop) stop ;;
  standby) standby ;;
  *) usage ;;
esac
