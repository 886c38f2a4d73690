#!/usr/bin/env bash
# Runs every test: the native suite (ASan + UBSan) and the Windows suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps
jobs=$(nproc 2>/dev/null || echo 2)

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

echo "== Windows build and tests under Wine"
cmake --preset windows-tests >/dev/null
cmake --build --preset windows-tests -j "$jobs"
scripts/wine-session ctest --preset windows-tests
echo "== all tests passed"
