#!/usr/bin/env bash
# Builds the system, writes a sample payroll database and prints the
# settlement forms of the whole payroll into files a person can open.
#
#   demo.sh              the sample in a SQLite file
#   demo.sh postgresql   the sample on a private PostgreSQL server that the
#                        demo starts, as the tests do (scripts/pg-test.sh); it
#                        says how to reach and how to stop it
#
# It builds only what it runs: the program, its libraries, the desktop
# windows, the catalogues and the manual page; no tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

engine=${1:-sqlite}
case "$engine" in
  sqlite | postgresql) ;;
  -h | --help)
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "usage: $0 [postgresql]" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh
build="$root/build/release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${FMDEO_JOBS:-$(nproc)}" \
  --target fmdeo_cli fmdeo_lib fmdeo_desktop fmdeo_catalogues fmdeo_man

out="$root/out/demo"
rm -rf "$out"
mkdir -p "$out"
fmdeo="$build/bin/fmdeo"

# A word as a person types it in the shell: as it is when nothing in it is
# special, else in double quotes or, when it holds what they would change,
# in single quotes.
quoted() {
  if [[ "$1" =~ ^[A-Za-z0-9_./:=,@%+-]+$ ]]; then
    printf '%s' "$1"
  elif [[ "$1" != *[\$\`\"\\!]* ]]; then
    printf '"%s"' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}
# Each command that the person would type to do the same is shown as it runs.
show() {
  local word line="+"
  for word in "$@"; do line+=" $(quoted "$word")"; done
  echo "$line" >&2
  "$@"
}

if [ "$engine" = postgresql ]; then
  # The server's folder lies in /tmp, where the user it runs as (postgres,
  # when the demo runs as root) can reach it; a second demo uses it again.
  pg_dir=${FMDEO_DEMO_PG:-/tmp/fmdeo-demo-pg}
  echo "Starting a private PostgreSQL server in $pg_dir (unix socket only, no TCP):"
  show scripts/pg-test.sh start "$pg_dir" >/dev/null
  pg_dir=$(cd "$pg_dir" && pwd)
  bindir=
  for candidate in /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/psql" ] && bindir=$candidate
  done
  # A fresh database for the sample, which refuses a database that holds data.
  psql=("$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_dir" -p 5432 -U postgres -d postgres)
  if [ -n "$("${psql[@]}" -tAc "SELECT 1 FROM pg_database WHERE datname = 'nomina'")" ]; then
    show "${psql[@]}" -c "DROP DATABASE nomina WITH (FORCE)"
  fi
  show "${psql[@]}" -c "CREATE DATABASE nomina ENCODING 'UTF8' TEMPLATE template0"
  db="postgresql:///nomina?host=$pg_dir&port=5432&user=postgres"
  first_settlement() { "${psql[@]}" -d nomina -tAc "$1"; }
else
  db="$out/nomina.db"
  first_settlement() { sqlite3 "$db" "$1"; }
fi
show "$fmdeo" sample "$db" --settlements 40 --seed 2026

# With a display (DISPLAY or WAYLAND_DISPLAY) each run shows its windows: the
# progress window and the print preview, which the person closes to go on.
# Without one the runs go on by themselves, as on a terminal.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Each run shows its print preview: close it (Cerrar or Escape) to go on."
fi

# The forms as page pictures with their index, the preview kept as a PDF.
show "$fmdeo" run --db "$db" --kind Global --user "DEMO" --dest MetaFile \
  --out "$out/LQ" --no-print --preview-pdf "$out/liquidaciones.pdf" --events "$out/events.jsonl"
# The same forms as a comma-separated export and as a workbook.
show "$fmdeo" run --db "$db" --kind Global --user "DEMO" --dest Archivo \
  --out "$out/LQ" --no-print --workbook

pages=$(find "$out" -maxdepth 1 -name 'LQ*.wmf' | wc -l)
# A settlement of the sample for the next command: the first that a run
# prints (its status blank, 1 or X).
first=$(first_settlement "SELECT MIN(CNS) FROM LQE WHERE ESTADO IN (' ', '1', 'X')")
echo
echo "Demo output in $out:"
echo "  liquidaciones.pdf  the previewed forms ($pages pages)"
echo "  LQ001.wmf ...      the page pictures, listed in LQ.wqx"
echo "  LQ.qxt             the comma-separated export"
echo "  LQ.xlsx            the same export as a workbook for a spreadsheet"
if [ "$engine" = postgresql ]; then
  echo
  echo "The sample payroll is on the PostgreSQL server of $pg_dir:"
  echo "  $db"
  echo "Stop the server with:"
  echo "  scripts/pg-test.sh stop $pg_dir"
  echo "(scripts/demo.sh postgresql starts it again; remove $pg_dir after stopping it to forget it)"
else
  echo "  nomina.db          the sample payroll database (SQLite)"
fi
echo
echo "The program is $fmdeo (its manual: man $build/man/fmdeo.1)."
echo "Next, try:"
echo "  $(quoted "$fmdeo") run --db $(quoted "$db") --kind Particular --current ${first:-1}" \
  "--dest MetaFile --out $(quoted "$out/uno") --no-print"
echo "  $(quoted "$fmdeo") run --db $(quoted "$db") --kind Clasificado" \
  "--filter \"LQE.ESTADO = 'X'\" --dest Archivo --out $(quoted "$out/estado_x") --no-print"
