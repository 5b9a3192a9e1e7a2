#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang in build/fuzz and runs
# each one for a bounded time from its seed corpus in tests/fuzz/corpus/.
# Fails when a target finds a crash, a leak, undefined behaviour, a broken
# invariant or a hang; the input that did it is kept in build/fuzz/artifacts.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS is each target's running time (15 unless given); the targets are
# page_file, picture, filter, words, dates and text (all unless given). The
# targets run side by side. FMDEO_FUZZ_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-15}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(page_file picture filter words dates text)
dir=${FMDEO_FUZZ_BUILD:-build/fuzz}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac

# libFuzzer's runtime comes with clang.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DFMDEO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# fontconfig keeps a few bytes of its configuration until the process ends.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# New inputs go to a scratch corpus; the committed seeds are only read.
work=$(mktemp -d /tmp/fmdeo-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/artifacts"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  # -timeout: one input that takes longer than this is a hang. The targets'
  # own scratch files go under $work too, so a crash leaves none behind.
  TMPDIR="$work" "$dir/fuzz/${t}_fuzz" "$work/$t" "$root/tests/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$t-" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    echo "fuzz $t: ok, ${runs:-?} inputs in ${seconds}s"
  else
    failed+=("$t")
    echo "fuzz $t: FAILED" >&2
    tail -n 60 "$work/$t.log" >&2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $dir/artifacts)" >&2
  exit 1
fi
