#!/usr/bin/env bash
# Builds the system, writes a sample payroll database and prints the
# settlement forms of the whole payroll into files a person can open.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"

out="$root/out/demo"
rm -rf "$out"
mkdir -p "$out"
fmdeo="$root/build/release/bin/fmdeo"
"$fmdeo" sample "$out/nomina.db" --settlements 40 --seed 2026

# With a display (DISPLAY or WAYLAND_DISPLAY) each run shows its windows: the
# progress window and the print preview, which the person closes to go on.
# Without one the runs go on by themselves, as on a terminal.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Each run shows its print preview: close it (Cerrar or Escape) to go on."
fi

# The forms as page pictures with their index, the preview kept as a PDF.
"$fmdeo" run --db "$out/nomina.db" --kind Global --user "DEMO" --dest MetaFile \
  --out "$out/LQ" --no-print --preview-pdf "$out/liquidaciones.pdf" --events "$out/events.jsonl"
# The same forms as a comma-separated export and as a workbook.
"$fmdeo" run --db "$out/nomina.db" --kind Global --user "DEMO" --dest Archivo \
  --out "$out/LQ" --no-print --workbook

pages=$(ls "$out"/LQ*.wmf 2>/dev/null | wc -l)
echo
echo "Demo output in $out:"
echo "  liquidaciones.pdf  the previewed forms ($pages pages)"
echo "  LQ001.wmf ...      the page pictures, listed in LQ.wqx"
echo "  LQ.qxt             the comma-separated export"
echo "  LQ.xlsx            the same export as a workbook for a spreadsheet"
echo "  nomina.db          the sample payroll database (SQLite)"
