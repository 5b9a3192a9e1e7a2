#!/usr/bin/env bash
# Checks the format of the C++ files, builds and runs the whole test suite
# twice (a normal build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer; in between it builds the Debian package and
# checks it installed) and replays the fuzz targets' corpora. Starts the
# private PostgreSQL cluster the tests use and stops it again, also on
# failure; and a second one with a streaming hot standby of it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The clusters' folders, once made (below).
pg= pg_primary= pg_standby=
# At every end: the clusters stop and go, and the last line says how it all
# ended: every stage passed, or the stage that failed, with its status, and
# how long it took.
cleanup() {
  local status=$?
  for cluster in "$pg_standby" "$pg_primary" "$pg"; do
    [ -n "$cluster" ] || continue
    "$root/scripts/pg-test.sh" stop "$cluster" >/dev/null 2>&1 || true
    rm -rf "$cluster"
  done
  local took="$(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
  if [ "$status" -eq 0 ]; then
    echo "== test.sh: everything passed ($took) =="
  else
    echo "== test.sh: FAILED in \"$stage\" (exit $status, after $took) ==" >&2
  fi
}
started=$SECONDS
stage="installing the dependencies"
trap cleanup EXIT
scripts/install-deps.sh

# Tests run in a time zone other than UTC.
export TZ=America/Bogota
jobs=$(nproc)

stage="format (clang-format)"
echo "== format (clang-format) =="
# Every C++ file as .clang-format writes it; the diff says what to change.
git ls-files -z '*.h' '*.cc' | xargs -0 clang-format --dry-run -Werror

stage="layout: one-way includes"
echo "== layout: one-way includes =="
scripts/check-layout.sh

# The cluster's folder comes straight from mktemp in /tmp, so that the user
# the cluster runs as can reach it without a change to any folder above it.
stage="starting the PostgreSQL test clusters"
pg=$(mktemp -d /tmp/fmdeo-pg-XXXXXX)
# A second cluster with a streaming hot standby of it, for the standby tests.
pg_primary=$(mktemp -d /tmp/fmdeo-pg-primary-XXXXXX)
pg_standby=$(mktemp -d /tmp/fmdeo-pg-standby-XXXXXX)

if FMDEO_PG_URI=$("$root/scripts/pg-test.sh" start "$pg"); then
  export FMDEO_PG_URI
  echo "PostgreSQL test cluster: $FMDEO_PG_URI"
else
  echo "could not start the PostgreSQL test cluster" >&2
  exit 1
fi
if FMDEO_PG_PRIMARY_URI=$("$root/scripts/pg-test.sh" start "$pg_primary") &&
  FMDEO_PG_STANDBY_URI=$("$root/scripts/pg-test.sh" standby "$pg_standby" "$pg_primary"); then
  export FMDEO_PG_PRIMARY_URI FMDEO_PG_STANDBY_URI
  echo "PostgreSQL primary and standby: $FMDEO_PG_PRIMARY_URI $FMDEO_PG_STANDBY_URI"
else
  echo "could not start the PostgreSQL primary and its standby" >&2
  exit 1
fi

run_suite() {
  local dir=$1
  shift
  # The project's own code builds with no warning.
  cmake -S . -B "$dir" -G Ninja -DFMDEO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

stage="normal build"
echo "== normal build =="
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo

stage="Debian package, installed into a fresh prefix"
echo "== Debian package, installed into a fresh prefix =="
scripts/package-test.sh

stage="AddressSanitizer + UndefinedBehaviorSanitizer build"
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# The leak suppressions of tests/lsan.supp come with each test (tests/CMakeLists.txt).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DFMDEO_SANITIZE=ON

stage="fuzz targets (clang, libFuzzer): the committed corpora"
echo "== fuzz targets (clang, libFuzzer): the committed corpora =="
# Every input of every target's corpus once; no random inputs, so that the
# result depends on the change alone. scripts/fuzz.sh SECONDS fuzzes for real.
scripts/fuzz.sh replay
