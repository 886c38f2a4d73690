#!/usr/bin/env bash
# Runs every test: the formatting and lint checks, the native suite (ASan + UBSan), the concurrency tests
# again under ThreadSanitizer, a short run of every fuzz target on its committed corpus, and the Windows
# suite under Wine.
# The formatting check covers the whole tree. clang-tidy over every source costs about 18 minutes of
# processor time, too long for every run, so here it checks the sources the newest commit changed (every
# source in a clone without history); `scripts/lint --since main` checks a branch's work before it
# lands and `scripts/lint --all` the whole tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps
jobs=$(nproc 2>/dev/null || echo 2)

echo "== formatting and lint"
scripts/lint --since HEAD~1

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

echo "== concurrency tests under ThreadSanitizer"
tsan_tests="base_tests|config_storage_tests|rule_tests|gui_app_tests|platform_tests"
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan -j "$jobs" --target base_tests config_storage_tests rule_tests gui_app_tests platform_tests
# brightness: the queue's worker and the controller's lock
tsan_tests="$tsan_tests|brightness_tests|brightness_action_tests"
cmake --build --preset native-tsan -j "$jobs" --target brightness_tests brightness_action_tests
ctest --preset native-tsan -j "$jobs" -R "^($tsan_tests)\$"
# The level capsule: shows, pointer operations, timers and window work on their threads at once; and the
# capsule's pointer handling (hook-thread filter, drag, wheel and hover tasks).
cmake --build --preset native-tsan -j "$jobs" --target osd_tests app_osdwheel_tests
ctest --preset native-tsan -R "^(osd_tests|app_osdwheel_tests)\$"

echo "== fuzz targets, 20 seconds each on the committed corpus"
scripts/fuzz all 20

echo "== Windows build and tests under Wine"
cmake --preset windows-tests >/dev/null
cmake --build --preset windows-tests -j "$jobs"
scripts/wine-session ctest --preset windows-tests
echo "== all tests passed"
