#!/usr/bin/env bash
# The benchmark: each run against its own floor and the PDF writer against a
# peer, all measured here, side by side, in one go. Prints tables; fails
# (exit 1, with a line saying which) when a floor comes out above its run
# (by more than 2%, the noise of a run at its floor) or replays other work
# than its run asked: a floor the run beats is broken.
#
#   scripts/bench.sh                    sizes of bench/settings.sh (long)
#   FMDEO_BENCH_QUICK=1 scripts/bench.sh   small sizes, in minutes
#
# 1. run / floor: a "Global" run to "Archivo" and to "MetaFile" on SQLite and
#    on PostgreSQL (a private server, as scripts/test.sh starts it; left out
#    when none can be started). The run is logged once (FMDEO_STATEMENT_LOG):
#    each statement text once, each execution with its values, the rows it
#    stepped and the columns it read. bench/floor replays exactly that on the
#    same database (PostgreSQL in pipelines) and writes the run's output
#    bytes, each file under a temporary name and renamed into its own once
#    all are on disk, as the run must replace its outputs. Both sides are
#    timed the same way: as whole processes, by
#    /usr/bin/time, start-up and the reading of the log included. The run
#    (unlogged) and its floor are timed REPEATS times, alternately, and each
#    size in turn, so that a machine whose speed drifts moves all of them
#    alike; medians are shown. The floor's counts (steps, column reads,
#    parameters bound) are checked against the log's own sums.
# 1b. PostgreSQL round trips: the client's sendto calls of a whole run
#    (strace -c), per settlement printed.
# 1c. readers: "Archivo" and "MetaFile" with --readers N
#    (SQLITE_READERS, READERS), paired run by run with one connection,
#    against that run and its floor; each run's outputs are compared with
#    the one connection's. Section 1 runs on one connection (--readers 1),
#    whose log the floor replays on one thread.
# 1d. SQLite's default run (its readers beside it) against the floor of its
#    own log, each connection replayed on a thread of its own, side by side.
# 2. time(large) / time(small) from those medians.
# 2b. the cost of flushing the outputs to disk before their renames (and the
#    folder after them): runs of FLUSH_SIZE settlements to "Archivo" and
#    "MetaFile" on SQLite into a folder on a real disk (build/bench-flush,
#    not tmpfs), with the flushes and with FMDEO_NO_SYNC=1, alternately.
# 2c. the cost of the replacement journal and the lock on T, the same way
#    with FMDEO_NO_JOURNAL=1.
# 3. peak memory (maximum resident set) of runs to "Archivo", "MetaFile" and
#    "Disco" answered with print (which writes the PDF), on SQLite.
# 4. PDF pages a second: the first PDF_PAGES page pictures of a "MetaFile"
#    run, drawn by the platform's PDF writer (bench/pdf_pages) and by
#    ReportLab (bench/reportlab_pages.py) from the same page models.
# 4b. the personnel archive beside "Archivo" against the "Disco" PDF of the
#    same pages (their cost, pages a second; it fails when the archive costs
#    more).
# 5. the desktop print preview on the largest payroll: how soon its window
#    shows, and the peak memory beside the run's without it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. bench/settings.sh

scripts/install-deps.sh >/dev/null
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
fmdeo="$root/build/release/bin/fmdeo"
floor="$root/build/release/bench/floor"
pdf_pages="$root/build/release/bench/pdf_pages"
python=/usr/bin/python3  # the distribution's, which has python3-reportlab

work=$(mktemp -d /tmp/fmdeo-bench-XXXXXX)
# The cluster's folder comes straight from mktemp in /tmp, so that the user
# the cluster runs as can reach it without a change to any folder above it.
pg=$(mktemp -d /tmp/fmdeo-bench-pg-XXXXXX)
cleanup() {
  "$root/scripts/pg-test.sh" stop "$pg" >/dev/null 2>&1 || true
  rm -rf "$work" "$pg"
}
trap cleanup EXIT

if ! pg_uri=$("$root/scripts/pg-test.sh" start "$pg" 2>"$work/pg.err"); then
  echo "no PostgreSQL server could be started: SQLite only ($(tail -1 "$work/pg.err"))" >&2
  pg_uri=
fi

# The database of a size: "sqlite" gives a file, "postgresql" a database of
# its own on the private server. Made once.
database() {
  local engine=$1 n=$2
  if [ "$engine" = sqlite ]; then
    local file="$work/n$n.db"
    [ -f "$file" ] || "$fmdeo" sample "$file" --settlements "$n" --seed "$SEED" >/dev/null
    echo "$file"
  else
    local name="fmdeo_bench_$n"
    local uri="${pg_uri/\/fmdeo_test\?//$name?}"
    if ! psql "$pg_uri" -Atqc "SELECT 1 FROM pg_database WHERE datname = '$name'" | grep -q 1; then
      psql "$pg_uri" -qc "CREATE DATABASE $name TEMPLATE template0 ENCODING 'UTF8'" >/dev/null
      "$fmdeo" sample "$uri" --settlements "$n" --seed "$SEED" >/dev/null
      # Settled as a payroll's database is: hint bits set and statistics
      # taken now, not by autovacuum in the middle of the timed runs.
      psql "$uri" -qc "VACUUM (ANALYZE)" >/dev/null
    fi
    echo "$uri"
  fi
}

# run DB DEST OUT [ARGS...]: one run; prints "seconds peak_kib cpu_seconds"
# (the processor time of the run and of the processes it waited for).
run_once() {
  local db=$1 dest=$2 out=$3
  shift 3
  rm -rf "$(dirname "$out")"
  mkdir -p "$(dirname "$out")"
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" \
    "$fmdeo" run --db "$db" --kind Global --dest "$dest" --out "$out" "$@" \
    >/dev/null 2>"$work/err" </dev/null || { cat "$work/err" >&2; exit 1; }
  awk '{ print $1, $2, $3 + $4 }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

engines=sqlite
[ -n "$pg_uri" ] && engines="sqlite postgresql"

# floor_once DB LOG OUTPUTS: one floor; prints "seconds peak_kib" and keeps
# its counts line in $work/floor_counts.
floor_once() {
  local db=$1 log=$2 outputs=$3
  shift 3
  rm -rf "$work/scratch" && mkdir -p "$work/scratch"
  /usr/bin/time -f '%e %M' -o "$work/time" \
    "$floor" --db "$db" --log "$log" --outputs "$outputs" --scratch "$work/scratch" "$@" \
    >"$work/floor_counts" 2>"$work/err" </dev/null || { cat "$work/err" >&2; exit 1; }
  cat "$work/time"
}

# The sums the log itself states: "steps=S reads=R binds=B".
log_counts() {
  awk -F'\t' '$2 ~ /^[PVQE]$/ && $4 != "!" { s += $4 + 0; r += $6; b += NF - 6 }
    END { printf "steps=%d reads=%d binds=%d\n", s, r, b }' "$1"
}

failures=0
echo "== run / floor (one connection, whole processes, medians of $REPEATS) =="
printf '%-11s %-9s %11s %10s %12s %10s %12s %10s\n' \
  database dest settlements "run s" "run us/st" "floor s" "floor us/st" "run/floor"
declare -A run_median floor_median
# against_floor ENGINE DEST KEY READERS [FLOOR_FLAGS...]: the runs of each
# size with --readers READERS against the floor of their log, medians kept
# under KEY/SIZE, one line each; the checks fail the benchmark.
against_floor() {
  local engine=$1 dest=$2 key=$3 readers=$4
  shift 4
  local out="$work/out/T" n db r f expected counts got binds
  # Each size's run, logged once; its outputs are kept for its floor.
  for n in $RUN_SIZES; do
    db=$(database "$engine" "$n")
    rm -f "$work/statements.$n.log"
    FMDEO_STATEMENT_LOG="$work/statements.$n.log" run_once "$db" "$dest" "$out" --no-print \
      --readers "$readers" >/dev/null
    rm -rf "$work/kept.$n" && mv "$work/out" "$work/kept.$n"
    find "$work/kept.$n" -type f | sort > "$work/outputs.$n"
    : > "$work/run_times.$n"
    : > "$work/floor_times.$n"
  done
  for ((i = 0; i < REPEATS; i++)); do
    for n in $RUN_SIZES; do
      db=$(database "$engine" "$n")
      run_once "$db" "$dest" "$out" --no-print --readers "$readers" |
        awk '{ print $1 }' >> "$work/run_times.$n"
      floor_once "$db" "$work/statements.$n.log" "$work/outputs.$n" "$@" |
        awk '{ print $1 }' >> "$work/floor_times.$n"
      cp "$work/floor_counts" "$work/floor_counts.$n"
    done
  done
  for n in $RUN_SIZES; do
    r=$(median < "$work/run_times.$n")
    f=$(median < "$work/floor_times.$n")
    run_median[$key/$n]=$r
    floor_median[$key/$n]=$f
    awk -v e="$engine" -v d="$dest" -v n="$n" -v r="$r" -v f="$f" 'BEGIN {
      printf "%-11s %-9s %11d %10.2f %12.1f %10.2f %12.1f %10.2f\n",
             e, d, n, r, r * 1e6 / n, f, f * 1e6 / n, (f > 0 ? r / f : 0) }'
    # The second check: the floor replayed what the log says the run did.
    expected=$(log_counts "$work/statements.$n.log")
    counts="$work/floor_counts.$n"
    got=$(grep -o 'steps=[0-9]* reads=[0-9]*' "$counts")
    binds=$(grep -o 'binds=[0-9]*' "$counts")
    if [ "$expected" != "$got $binds" ] || ! grep -q ' failed=0 ' "$counts"; then
      echo "FAIL: $key $n: the floor replayed other work than the run's log" \
        "(log: $expected; floor: $(cat "$counts"))"
      failures=$((failures + 1))
    fi
    # Where the run is at its floor (both waiting on the same renames and
    # flushes of the page pictures), the medians of three may come out
    # either way by the disk's noise: within 2% the floor is not taken for
    # broken, and the line says so. Above that it is.
    if awk -v r="$r" -v f="$f" 'BEGIN { exit !(f > r * 1.02) }'; then
      echo "FAIL: $key $n: the floor ($f s) is above its run ($r s)"
      failures=$((failures + 1))
    elif awk -v r="$r" -v f="$f" 'BEGIN { exit !(f > r) }'; then
      echo "note: $key $n: the run is at its floor (the floor $f s, the run $r s: within 2%)"
    fi
    # The pages of the first SQLite "MetaFile" run feed the PDF benchmark.
    if [ "$key" = sqlite/MetaFile ] && [ ! -d "$work/pages" ]; then
      mv "$work/kept.$n" "$work/pages"
    fi
    rm -rf "$work/kept.$n" "$work/statements.$n.log"
  done
}
for engine in $engines; do
  for dest in Archivo MetaFile; do
    against_floor "$engine" "$dest" "$engine/$dest" 1
  done
done

# 1d. SQLite's default: its readers beside the run, against the floor of
# its own log, which replays each of its connections on a thread of its
# own, all at once.
echo
echo "== SQLite's default run ($SQLITE_DEFAULT readers) / its floor, the connections side by side =="
printf '%-11s %-9s %11s %10s %12s %10s %12s %10s\n' \
  database dest settlements "run s" "run us/st" "floor s" "floor us/st" "run/floor"
for dest in Archivo MetaFile; do
  against_floor sqlite "$dest" "sqlite-default/$dest" "$SQLITE_DEFAULT" --side-by-side
done

if [ -n "$pg_uri" ]; then
  echo
  echo "== PostgreSQL round trips (client sendto calls, counted by strace) =="
  printf '%11s %-9s %10s %10s %14s\n' settlements dest sendto printed "per printed"
  for n in $RUN_SIZES; do
    db=$(database postgresql "$n")
    for dest in Archivo MetaFile; do
      rm -rf "$work/out" && mkdir -p "$work/out"
      strace -f -qq -c -e trace=sendto -o "$work/strace" \
        "$fmdeo" run --db "$db" --kind Global --dest "$dest" --out "$work/out/T" --no-print \
        >/dev/null 2>"$work/err" </dev/null || { cat "$work/err" >&2; exit 1; }
      sends=$(awk '$NF == "sendto" { print $4 }' "$work/strace")
      printed=$(sed -n 's/.*, \([0-9]*\) on the form on .*/\1/p' "$work/err")
      awk -v n="$n" -v d="$dest" -v s="${sends:-0}" -v p="${printed:-0}" 'BEGIN {
        printf "%11d %-9s %10d %10d %14.2f\n", n, d, s, p, (p > 0 ? s / p : 0) }'
    done
  done
  rm -rf "$work/out"

fi

echo
echo "== readers (--readers N, medians of $REPEATS, paired with one connection) =="
clock=2026-12-31T10:00:00
printf '%-11s %-9s %11s %8s %10s %10s %14s %14s\n' database dest settlements readers "run s" \
  "1 conn s" "/ 1 conn run" "/ 1 conn floor"
for engine in $engines; do
  readers_list=$READERS
  [ "$engine" = sqlite ] && readers_list=$SQLITE_READERS
  for dest in Archivo MetaFile; do
    for n in $RUN_SIZES; do
      db=$(database "$engine" "$n")
      for readers in $readers_list; do
        : > "$work/readers_times"
        : > "$work/one_times"
        for ((i = 0; i < REPEATS; i++)); do
          # Both at the same T (a page set's index names its pages by T) and
          # the same clock (the pages print the run's date and time).
          run_once "$db" "$dest" "$work/many/T" --no-print --readers 1 --clock "$clock" |
            awk '{ print $1 }' >> "$work/one_times"
          rm -rf "$work/one" && mv "$work/many" "$work/one"
          run_once "$db" "$dest" "$work/many/T" --no-print --readers "$readers" \
            --clock "$clock" | awk '{ print $1 }' >> "$work/readers_times"
          # The second check: the outputs are the one connection's, byte
          # for byte.
          if ! diff -rq -x ".*" "$work/one" "$work/many" >/dev/null; then
            echo "FAIL: $engine $dest $n with $readers readers: the outputs differ from one" \
              "connection's"
            failures=$((failures + 1))
          fi
        done
        r=$(median < "$work/readers_times")
        o=$(median < "$work/one_times")
        awk -v e="$engine" -v d="$dest" -v n="$n" -v k="$readers" -v r="$r" -v o="$o" \
          -v f="${floor_median[$engine/$dest/$n]}" 'BEGIN {
          printf "%-11s %-9s %11d %8d %10.2f %10.2f %14.2f %14.2f\n", e, d, n, k, r, o,
                 (o > 0 ? r / o : 0), (f > 0 ? r / f : 0) }'
      done
    done
  done
done
rm -rf "$work/one" "$work/many"

small=${RUN_SIZES%% *}
large=${RUN_SIZES##* }
echo
echo "== growth: time($large) / time($small) =="
for engine in $engines; do
  for dest in Archivo MetaFile; do
    awk -v e="$engine" -v d="$dest" -v a="${run_median[$engine/$dest/$small]}" \
      -v b="${run_median[$engine/$dest/$large]}" \
      'BEGIN { printf "%-11s %-9s %8.2f\n", e, d, (a > 0 ? b / a : 0) }'
  done
done
for dest in Archivo MetaFile; do
  awk -v d="$dest" -v a="${run_median[sqlite-default/$dest/$small]}" \
    -v b="${run_median[sqlite-default/$dest/$large]}" \
    'BEGIN { printf "%-11s %-9s %8.2f  (SQLite default)\n", "sqlite", d, (a > 0 ? b / a : 0) }'
done

echo
flush_out="$root/build/bench-flush/T"
echo "== flushing before the renames ($FLUSH_SIZE settlements, SQLite, medians of $REPEATS," \
  "folder on $(mkdir -p "$(dirname "$flush_out")" && stat -f -c %T "$(dirname "$flush_out")")) =="
printf '%-9s %12s %12s %10s\n' dest "flushed s" "unflushed s" "cost s"
flush_db=$(database sqlite "$FLUSH_SIZE")
for dest in Archivo MetaFile; do
  : > "$work/flushed" && : > "$work/unflushed"
  for ((i = 0; i < REPEATS; i++)); do
    run_once "$flush_db" "$dest" "$flush_out" --no-print | awk '{ print $1 }' >> "$work/flushed"
    FMDEO_NO_SYNC=1 run_once "$flush_db" "$dest" "$flush_out" --no-print |
      awk '{ print $1 }' >> "$work/unflushed"
  done
  awk -v d="$dest" -v a="$(median < "$work/flushed")" -v b="$(median < "$work/unflushed")" \
    'BEGIN { printf "%-9s %12.2f %12.2f %10.2f\n", d, a, b, a - b }'
done
rm -rf "$(dirname "$flush_out")"

echo
# 2c. what the replacement journal and the lock on T cost: "MetaFile" runs
#    of FLUSH_SIZE settlements replacing their own earlier set in a folder on
#    a real disk, with them and with FMDEO_NO_JOURNAL=1, alternately.
journal_out="$root/build/bench-journal/T"
mkdir -p "$(dirname "$journal_out")"
echo "== the replacement journal and the lock ($FLUSH_SIZE settlements, SQLite, \"MetaFile\"," \
  "medians of $REPEATS) =="
printf '%-9s %12s %12s %10s\n' dest "journaled s" "bare s" "cost %"
: > "$work/journaled" && : > "$work/bare"
# Each run replaces the set the one before it wrote, as a run does in a
# folder that keeps its outputs.
replace_once() {
  /usr/bin/time -f '%e %M' -o "$work/time" \
    "$fmdeo" run --db "$flush_db" --kind Global --dest MetaFile --out "$journal_out" --no-print \
    >/dev/null 2>"$work/err" </dev/null || { cat "$work/err" >&2; exit 1; }
  cat "$work/time"
}
replace_once > /dev/null  # the earlier set
for ((i = 0; i < REPEATS; i++)); do
  replace_once | awk '{ print $1 }' >> "$work/journaled"
  FMDEO_NO_JOURNAL=1 replace_once | awk '{ print $1 }' >> "$work/bare"
done
awk -v a="$(median < "$work/journaled")" -v b="$(median < "$work/bare")" \
  'BEGIN { printf "%-9s %12.2f %12.2f %10.1f\n", "MetaFile", a, b, (b > 0 ? 100 * (a - b) / b : 0) }'
rm -rf "$(dirname "$journal_out")"

echo
echo "== peak memory (MiB, SQLite) =="
printf '%-16s' dest
for n in $MEMORY_SIZES; do printf ' %12s' "$n st"; done
printf ' %10s\n' growth
for dest in Archivo MetaFile Disco; do
  printf '%-16s' "$dest$([ "$dest" = Disco ] && echo ' (print)')"
  first=
  for n in $MEMORY_SIZES; do
    db=$(database sqlite "$n")
    if [ "$dest" = Disco ]; then
      kib=$(run_once "$db" Disco "$work/out/T.pdf" --print | awk '{ print $2 }')
    else
      kib=$(run_once "$db" "$dest" "$work/out/T" --no-print | awk '{ print $2 }')
    fi
    printf ' %12.1f' "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
    [ -z "$first" ] && first=$kib
    last=$kib
  done
  awk -v a="$first" -v b="$last" 'BEGIN { printf " %9.1f%%\n", (b - a) * 100 / a }'
done

echo
echo "== PDF pages a second (medians of $REPEATS) =="
find "$work/pages" -name '*.wmf' | sort > "$work/all_pages"
head -n "$PDF_PAGES" "$work/all_pages" > "$work/page_list"
pages=$(wc -l < "$work/page_list")
"$pdf_pages" json "$work/page_list" "$work/pages.json"
: > "$work/ours"
: > "$work/peer"
for ((i = 0; i < REPEATS; i++)); do
  "$pdf_pages" pdf "$work/page_list" "$work/ours.pdf" |
    sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' >> "$work/ours"
  "$python" bench/reportlab_pages.py "$work/pages.json" "$work/peer.pdf" |
    sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' >> "$work/peer"
done
o=$(median < "$work/ours")
p=$(median < "$work/peer")
printf '%-22s %8s %10s %12s\n' writer pages seconds "pages/s"
awk -v n="$pages" -v s="$o" 'BEGIN { printf "%-22s %8d %10.3f %12.0f\n", "platform (cairo)", n, s, n / s }'
awk -v n="$pages" -v s="$p" 'BEGIN { printf "%-22s %8d %10.3f %12.0f\n", "ReportLab", n, s, n / s }'
awk -v o="$o" -v p="$p" 'BEGIN { printf "platform / ReportLab: %.2f\n", p / o }'

# 4b. The personnel archive beside "Archivo" against the "Disco" PDF of the
#    same pages, on SQLite (FLUSH_SIZE settlements): what --archive adds to
#    a run to "Archivo", and what printing to "Disco" adds to a run that
#    prints nothing (both draw and keep the pages, then write PDFs). The
#    goal is an archive that costs no more time than the Disco PDF; a miss
#    is said, not a failure of the benchmark (which fails on broken
#    measurements only). The archive's PDFs are written by up to eight
#    processes at once, so the processor time (user and system, of the
#    run and its writers) it adds is shown beside.
echo
echo "== the archive beside \"Archivo\" and the \"Disco\" PDF ($FLUSH_SIZE settlements, SQLite," \
  "medians of $REPEATS) =="
archive_db=$(database sqlite "$FLUSH_SIZE")
# archive_once DEST OUT ARGS...: one run; prints "seconds cpu_seconds".
archive_once() { run_once "$archive_db" "$@" | awk '{ print $1, $3 }'; }
: > "$work/a_plain" && : > "$work/a_archive" && : > "$work/d_none" && : > "$work/d_print"
for ((i = 0; i < REPEATS; i++)); do
  archive_once Archivo "$work/out/T" --no-print >> "$work/a_plain"
  rm -rf "$work/archive" && mkdir -p "$work/archive"
  archive_once Archivo "$work/out/T" --no-print --archive "$work/archive" >> "$work/a_archive"
  archive_once Impresora "$work/out/T" --no-print >> "$work/d_none"
  archive_once Disco "$work/out/T.pdf" --print >> "$work/d_print"
done
disco_pages=$(pdfinfo "$work/out/T.pdf" | awk '/^Pages:/ { print $2 }')
# Pages of the archive: the form's, which its PDFs hold between them
# (archive_test adds them up).
rm -rf "$work/archive" && mkdir -p "$work/archive"
archive_once Archivo "$work/out/T" --no-print --archive "$work/archive" >/dev/null
archive_pages=$(sed -n 's/.* on the form on \([0-9]*\) page.*/\1/p' "$work/err")
# added FILE BASE COLUMN: the median of FILE's column less BASE's.
added() {
  awk -v a="$(awk -v c="$3" '{ print $c }' "$1" | median)" \
    -v b="$(awk -v c="$3" '{ print $c }' "$2" | median)" 'BEGIN { print a - b }'
}
a_cost=$(added "$work/a_archive" "$work/a_plain" 1)
d_cost=$(added "$work/d_print" "$work/d_none" 1)
a_cpu=$(added "$work/a_archive" "$work/a_plain" 2)
d_cpu=$(added "$work/d_print" "$work/d_none" 2)
printf '%-24s %8s %10s %12s %12s\n' output pages "cost s" "pages/s" "processor s"
awk -v n="$archive_pages" -v s="$a_cost" -v c="$a_cpu" 'BEGIN { printf "%-24s %8d %10.2f %12.0f %12.2f\n", "archive (one PDF each)", n, s, (s > 0 ? n / s : 0), c }'
awk -v n="$disco_pages" -v s="$d_cost" -v c="$d_cpu" 'BEGIN { printf "%-24s %8d %10.2f %12.0f %12.2f\n", "Disco (one PDF)", n, s, (s > 0 ? n / s : 0), c }'
awk -v a="$a_cost" -v d="$d_cost" -v ac="$a_cpu" -v dc="$d_cpu" 'BEGIN { printf "archive / Disco: %.2f (processor time: %.2f)\n", (d > 0 ? a / d : 0), (dc > 0 ? ac / dc : 0) }'
if awk -v a="$a_cost" -v d="$d_cost" 'BEGIN { exit !(a > d) }'; then
  echo "goal not met: the archive ($a_cost s) costs more than the Disco PDF of the same pages" \
    "($d_cost s)"
fi
rm -rf "$work/archive" "$work/out"

# 5. The desktop's print preview on the largest payroll: how long its window
#    takes to show once the run asks for it (the index T.wqx is written just
#    before), and the run's peak memory with the window beside the run's
#    without one. On an X server of the benchmark's own; left out without
#    Xvfb and xdotool.
echo
n=${MEMORY_SIZES##* }
echo "== desktop print preview ($n settlements, MetaFile, SQLite) =="
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  db=$(database sqlite "$n")
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$work/display")"
  rm -rf "$work/out" && mkdir -p "$work/out"
  /usr/bin/time -f '%e %M' -o "$work/gui_time" "$fmdeo" run --db "$db" --kind Global \
    --dest MetaFile --out "$work/out/T" --ui gtk >/dev/null 2>&1 &
  run=$!
  while [ ! -e "$work/out/T.wqx" ] && kill -0 "$run" 2>/dev/null; do sleep 0.01; done
  asked=$(date +%s.%N)
  window=
  for _ in $(seq 3000); do
    window=$(xdotool search --onlyvisible --name '^(Print preview|Vista previa)' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.02
  done
  shown=$(date +%s.%N)
  if [ -z "$window" ]; then
    # A window that never shows is a failure to measure, not a wait forever.
    kill "$run" 2>/dev/null || true
    echo "FAIL: the preview window did not show within a minute"
    failures=$((failures + 1))
  fi
  # Closed as a person closes it: focused, then Escape (until it is gone).
  for _ in $(seq 20); do
    [ -n "$window" ] || break
    xdotool windowfocus --sync "$window" 2>/dev/null && xdotool key --clearmodifiers Escape
    sleep 0.5
    xdotool search --onlyvisible --name '^(Print preview|Vista previa)' >/dev/null 2>&1 || break
  done
  wait "$run" || true
  kill "$xvfb" 2>/dev/null || true
  unset DISPLAY
  read -r _ gui_kib < "$work/gui_time" || true
  none_kib=$(run_once "$db" MetaFile "$work/out/T" --no-print | awk '{ print $2 }')
  [ -n "$window" ] && awk -v a="$asked" -v s="$shown" -v g="$gui_kib" -v t="$none_kib" 'BEGIN {
    printf "window shown %.2f s after the run asked for it\n", s - a
    printf "peak memory: %.1f MiB with the preview window, %.1f MiB without\n", g / 1024, t / 1024
  }'
else
  echo "no Xvfb or xdotool: left out"
fi

if [ "$failures" -gt 0 ]; then
  echo "FAIL: $failures check(s) failed (above)"
  exit 1
fi
