#!/usr/bin/env bash
# Records the golden files under tests/golden/ anew from the current code:
# builds the tests, runs every test that compares with a golden file with
# FMDEO_GOLDEN_RECORD=1, and shows what changed. Review the change with
# `git diff tests/golden` and commit it with the change that caused it.
#
# Usage: scripts/golden-record.sh [BUILD_DIR]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}

export TZ=America/Bogota
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target golden_test form_test
FMDEO_GOLDEN_RECORD=1 "$build/tests/golden_test" --gtest_brief=1
FMDEO_GOLDEN_RECORD=1 "$build/tests/form_test" --gtest_brief=1
git status --short -- tests/golden
git diff --stat -- tests/golden
