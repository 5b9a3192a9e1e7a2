#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang in build/fuzz and runs
# them from their committed corpora in tests/fuzz/corpus/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   fuzz each target for SECONDS (15
#                                           unless given), side by side
#   scripts/fuzz.sh replay [TARGET...]      run every input of each corpus once
#                                           (-runs=0): what CI does
#
# Fails when a target finds a crash, a leak, undefined behaviour, a broken
# invariant or a hang; the input that did it is kept in build/fuzz/artifacts.
# The targets are page_file, picture, filter, words, dates and text (all
# unless given). FMDEO_FUZZ_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=fuzz
seconds=15
if [ "${1:-}" = replay ]; then
  mode=replay
  shift
elif [ $# -gt 0 ]; then
  seconds=$1
  shift
  case "$seconds" in
    '' | *[!0-9]*)
      echo "usage: $0 [SECONDS|replay] [TARGET...]" >&2
      exit 2
      ;;
  esac
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(page_file picture filter words dates text)
dir=${FMDEO_FUZZ_BUILD:-build/fuzz}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac

# clang and libFuzzer's runtime are in the one list of packages.
scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DFMDEO_FUZZ=ON -DFMDEO_WERROR=ON \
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
if [ "$mode" = replay ]; then
  length=(-runs=0)
else
  length=(-max_total_time="$seconds")
fi
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  # -timeout: one input that takes longer than this is a hang. The targets'
  # own scratch files go under $work too, so a crash leaves none behind.
  TMPDIR="$work" "$dir/fuzz/${t}_fuzz" "$work/$t" "$root/tests/fuzz/corpus/$t" \
    "${length[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$t-" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    if [ "$mode" = replay ]; then
      echo "fuzz $t: ok, ${runs:-?} corpus inputs replayed"
    else
      echo "fuzz $t: ok, ${runs:-?} inputs in ${seconds}s"
    fi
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
