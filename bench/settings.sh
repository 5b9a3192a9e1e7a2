# Settings of the benchmark (scripts/bench.sh): payroll sizes (settlements),
# the seed of the sample generator, how many times each run and its floor are
# timed (alternately; the median is shown) and how many pages the PDF writers
# draw. FMDEO_BENCH_QUICK=1 takes the small sizes, to try it in minutes;
# FMDEO_BENCH_REPEATS=N times the full sizes N times instead of 3.
SEED=7
SQLITE_DEFAULT=2  # SQLite's readers when none are asked for (procedure/reading.h)
if [ "${FMDEO_BENCH_QUICK:-0}" = 1 ]; then
  RUN_SIZES="1000 10000"      # run / floor; the growth is the last over the first
  MEMORY_SIZES="200 10000"    # peak memory, printing included
  REPEATS=1
  PDF_PAGES=500
  FLUSH_SIZE=1000             # the cost of the flushes before the renames
  READERS="4"                 # PostgreSQL's --readers beside one connection
  SQLITE_READERS="2"          # SQLite's (2 is its default)
else
  RUN_SIZES="10000 100000"
  MEMORY_SIZES="1000 100000"
  REPEATS=${FMDEO_BENCH_REPEATS:-3}
  PDF_PAGES=3000
  FLUSH_SIZE=10000
  READERS="2 4 8"
  SQLITE_READERS="2 4"
fi
