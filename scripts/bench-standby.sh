#!/usr/bin/env bash
# Many runs at once, on one PostgreSQL server and with the reads on a
# streaming hot standby of it. Starts a primary and its standby on this
# machine (scripts/pg-test.sh start and standby: unix sockets, pg_basebackup
# -R), fills a payroll of SETTLEMENTS settlements with trace rows on, and
# for 1, 8 and 32 runs at once ("Global" to "Archivo") measures, first with
# --db the primary, then with --db a host list of standby and primary with
# target_session_attrs=prefer-standby:
#   runs/min     runs finished a minute (runs / wall time of the lot)
#   slowest s    the longest run of the lot
#   trace kept   trace rows in RRU on the primary / a lone run's times runs
#   same output  runs whose export is byte for byte a lone run's
#   WAL/run MB   the primary's write-ahead log written during the lot
#                (pg_current_wal_lsn before and after), a run's share
# Prints a table; asserts nothing.
#
# On one machine the servers and the runs take each other's cores. CPUS
# pins them apart (taskset): three CPU lists, for the primary, the standby
# and the runs, such as "0-4 5-9 10-14" on 15 cores.
#
#   scripts/bench-standby.sh                    2,000 settlements, 1 8 32 runs
#   SETTLEMENTS=200 CONCURRENCY="1 4" scripts/bench-standby.sh
#   CPUS="0-4 5-9 10-14" scripts/bench-standby.sh   primary, standby, runs pinned
#   FMDEO_BENCH_BUILD=build/dev scripts/bench-standby.sh   an existing build
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

settlements=${SETTLEMENTS:-2000}
concurrency=${CONCURRENCY:-1 8 32}
build=${FMDEO_BENCH_BUILD:-build/release}
if [ -z "${FMDEO_BENCH_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
fi
case "$build" in
  /*) fmdeo="$build/bin/fmdeo" ;;
  *) fmdeo="$root/$build/bin/fmdeo" ;;
esac

pin_primary=() pin_standby=() pin_runs=()
if [ -n "${CPUS:-}" ]; then
  read -r cpus_primary cpus_standby cpus_runs extra <<<"$CPUS"
  if [ -z "${cpus_runs:-}" ] || [ -n "${extra:-}" ]; then
    echo "CPUS takes three CPU lists (primary, standby, runs), such as \"0-4 5-9 10-14\"" >&2
    exit 2
  fi
  pin_primary=("$cpus_primary")
  pin_standby=("$cpus_standby")
  pin_runs=(taskset -c "$cpus_runs")
fi
# Pins a running cluster (its postmaster and every process it has and will
# start: taskset -a, and children inherit the mask) to a CPU list.
pin_cluster() {
  local dir=$1 cpus=${2:-}
  [ -n "$cpus" ] || return 0
  local pid task
  pid=$(head -1 "$dir/data/postmaster.pid")
  for task in $(pgrep -P "$pid") "$pid"; do taskset -a -c -p "$cpus" "$task" >/dev/null; done
}

work=$(mktemp -d /tmp/fmdeo-bench-standby-XXXXXX)
primary_dir=$(mktemp -d /tmp/fmdeo-bench-primary-XXXXXX)
standby_dir=$(mktemp -d /tmp/fmdeo-bench-standby-pg-XXXXXX)
cleanup() {
  "$root/scripts/pg-test.sh" stop "$standby_dir" >/dev/null 2>&1 || true
  "$root/scripts/pg-test.sh" stop "$primary_dir" >/dev/null 2>&1 || true
  rm -rf "$work" "$primary_dir" "$standby_dir"
}
trap cleanup EXIT

admin=$("$root/scripts/pg-test.sh" start "$primary_dir")
"$root/scripts/pg-test.sh" standby "$standby_dir" "$primary_dir" >/dev/null
pin_cluster "$primary_dir" "${pin_primary[@]}"
pin_cluster "$standby_dir" "${pin_standby[@]}"
name=fmdeo_bench_standby
primary="postgresql:///$name?host=$primary_dir&port=5432&user=postgres"
standby="postgresql:///$name?host=$standby_dir&port=5432&user=postgres"
list="postgresql:///$name?host=$standby_dir,$primary_dir&port=5432,5432&user=postgres"
list+="&target_session_attrs=prefer-standby"

psql "$admin" -qc "CREATE DATABASE $name TEMPLATE template0 ENCODING 'UTF8'"
"$fmdeo" sample "$primary" --settlements "$settlements" --seed 7 >/dev/null
psql "$primary" -qc "UPDATE VQX SET VALOR = '1' WHERE VARIABLE = 'Fmdeo:debug'"
psql "$primary" -qc "VACUUM (ANALYZE)"
# The standby has the payroll before anything is measured.
target=$(psql "$primary" -Atc "SELECT pg_current_wal_insert_lsn()")
until [ "$(psql "$standby" -Atc "SELECT pg_last_wal_replay_lsn() >= '$target'")" = t ]; do
  sleep 0.2
done

wal_position() { psql "$primary" -Atc "SELECT pg_current_wal_lsn()"; }
# Bytes of log between two positions.
wal_between() { psql "$primary" -Atc "SELECT pg_wal_lsn_diff('$2', '$1')"; }

# run_lot DB N: N runs at once; prints "wall slowest kept same wal".
run_lot() {
  local db=$1 n=$2 i
  psql "$primary" -qc "TRUNCATE RRU"
  rm -rf "$work/lot" && mkdir -p "$work/lot"
  local start end wal_start
  wal_start=$(wal_position)
  start=$(date +%s.%N)
  for ((i = 1; i <= n; i++)); do
    mkdir -p "$work/lot/$i"
    "${pin_runs[@]}" /usr/bin/time -f '%e' -o "$work/lot/$i/time" \
      "$fmdeo" run --db "$db" --kind Global --dest Archivo --out "$work/lot/$i/T" --no-print \
      --ui none --clock 2025-06-30T17:45:00 >/dev/null 2>"$work/lot/$i/err" </dev/null &
  done
  wait
  end=$(date +%s.%N)
  local slowest same=0
  slowest=$(cat "$work"/lot/*/time | sort -g | tail -1)
  for ((i = 1; i <= n; i++)); do
    cmp -s "$work/lot/$i/T.qxt" "$work/reference.qxt" && same=$((same + 1))
  done
  local kept wal
  kept=$(psql "$primary" -Atc "SELECT count(*) FROM RRU")
  wal=$(wal_between "$wal_start" "$(wal_position)")
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }') $slowest $kept $same $wal"
}

# A lone run on the primary: the export every run must give, and its count
# of trace rows.
mkdir -p "$work/lone"
psql "$primary" -qc "TRUNCATE RRU"
"${pin_runs[@]}" "$fmdeo" run --db "$primary" --kind Global --dest Archivo --out "$work/lone/T" --no-print \
  --ui none --clock 2025-06-30T17:45:00 >/dev/null 2>&1 </dev/null
cp "$work/lone/T.qxt" "$work/reference.qxt"
per_run=$(psql "$primary" -Atc "SELECT count(*) FROM RRU")

row_size=$(psql "$primary" -Atc "SELECT round(avg(pg_column_size(TEXTO))) FROM RRU")
column=$(psql "$primary" -Atc "SELECT format_type(atttypid, atttypmod) FROM pg_attribute
  WHERE attrelid = 'rru'::regclass AND attname = 'texto'")

pinned=
[ -n "${CPUS:-}" ] && pinned=", pinned: primary $cpus_primary, standby $cpus_standby, runs $cpus_runs"
echo "== $settlements settlements a run, $per_run trace rows a run ($column, $row_size bytes" \
  "a text on average), $(nproc) cores$pinned =="
printf '%-9s %5s %9s %10s %10s %16s %12s %12s\n' \
  reads runs "wall s" "runs/min" "slowest s" "trace kept" "same output" "WAL/run MB"
for n in $concurrency; do
  for setup in primary standby; do
    db=$primary
    [ "$setup" = standby ] && db=$list
    read -r wall slowest kept same wal < <(run_lot "$db" "$n")
    awk -v r="$setup" -v n="$n" -v w="$wall" -v s="$slowest" -v k="$kept" \
      -v x="$((per_run * n))" -v same="$same" -v wal="$wal" 'BEGIN {
        printf "%-9s %5d %9.1f %10.1f %10.1f %16s %12s %12.1f\n",
               r, n, w, n * 60 / w, s, k "/" x, same "/" n, wal / n / 1e6 }'
  done
done
