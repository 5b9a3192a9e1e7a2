#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer; in between it builds the
# Debian package and checks it installed. Starts the private
# PostgreSQL cluster the tests use and stops it again, also on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

# Tests run in a time zone other than UTC.
export TZ=America/Bogota
jobs=$(nproc)

services=$(mktemp -d /tmp/fmdeo-services-XXXXXX)
cleanup() {
  "$root/scripts/pg-test.sh" stop "$services/pg" >/dev/null 2>&1 || true
  rm -rf "$services"
}
trap cleanup EXIT

if FMDEO_PG_URI=$("$root/scripts/pg-test.sh" start "$services/pg"); then
  export FMDEO_PG_URI
  echo "PostgreSQL test cluster: $FMDEO_PG_URI"
else
  echo "could not start the PostgreSQL test cluster" >&2
  exit 1
fi

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

echo "== normal build =="
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== Debian package, installed into a fresh prefix =="
scripts/package-test.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# fontconfig keeps a few bytes of its configuration until the process ends.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DFMDEO_SANITIZE=ON

echo "== fuzz targets (clang, libFuzzer) =="
# Each target runs 15 seconds from its seed corpus; a crash fails the suite.
scripts/fuzz.sh 15
