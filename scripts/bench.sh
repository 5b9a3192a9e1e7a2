#!/usr/bin/env bash
# The benchmark: a Release build, sample payrolls of the sizes in
# bench/settings.sh, and a "Global" run over each to the export and to the
# page files. Prints the wall time, the time per settlement and the peak
# memory of every run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. bench/settings.sh

scripts/install-deps.sh
command -v /usr/bin/time >/dev/null || { apt-get install -y -qq time >/dev/null; }
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
fmdeo="$root/build/release/fmdeo"

work=$(mktemp -d /tmp/fmdeo-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '%-10s %-9s %10s %14s %12s\n' settlements dest seconds "us/settlement" "peak MiB"
for n in $SIZES; do
  "$fmdeo" sample "$work/n$n.db" --settlements "$n" --seed "$SEED" >/dev/null
  for dest in Archivo MetaFile; do
    rm -f "$work"/out*
    /usr/bin/time -f '%e %M' -o "$work/time" \
      "$fmdeo" run --db "$work/n$n.db" --kind Global --dest "$dest" --out "$work/out" --no-print \
      >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }
    read -r secs kib < "$work/time"
    awk -v n="$n" -v d="$dest" -v s="$secs" -v k="$kib" \
      'BEGIN { printf "%-10d %-9s %10.2f %14.1f %12.1f\n", n, d, s, s * 1e6 / n, k / 1024 }'
  done
done
