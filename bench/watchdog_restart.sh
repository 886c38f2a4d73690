#!/usr/bin/env bash
# The supervisor's restart latency under Wine: the time from killing the watched program to the first
# record of its new instance, median of five, and the supervisor's idle processor time and working set.
# Builds the Windows test executables first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps
cmake --preset windows-tests >/dev/null
cmake --build --preset windows-tests -j "$(nproc 2>/dev/null || echo 2)" --target watchdog_e2e
exec scripts/wine-session wine build/windows-tests/apps/watchdog/watchdog_e2e.exe \
  --gtest_also_run_disabled_tests --gtest_filter='*RestartLatencyAndIdleCost'
