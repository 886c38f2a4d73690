#!/usr/bin/env bash
# Runs every test: the formatting and lint checks, the native suite (ASan + UBSan), the concurrency tests
# again under ThreadSanitizer, the Windows suite under Wine and beside it a short run of every fuzz target
# on its committed corpus. The time of each stage is listed at the end.
# The formatting check covers the whole tree. clang-tidy over every source costs about 18 minutes of
# processor time, too long for every run, so here it checks the sources the newest commit changed (every
# source in a clone without history); `scripts/lint --since main` checks a branch's work before it
# lands and `scripts/lint --all` the whole tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps
jobs=$(nproc 2>/dev/null || echo 2)

# Each stage's wall time, listed at the end whether the run passed or not.
times=()
stage_name=""
stage_start=$SECONDS
stage() {
  if [ -n "$stage_name" ]; then
    times+=("$(printf '%6ds  %s' $((SECONDS - stage_start)) "$stage_name")")
  fi
  stage_name=$1
  stage_start=$SECONDS
  if [ -n "$1" ]; then echo "== $1"; fi
}
show_times() {
  stage ""
  echo "== time per stage"
  printf '%s\n' "${times[@]}"
  printf '%6ds  in all\n' "$SECONDS"
}
trap show_times EXIT

stage "formatting and lint"
scripts/lint --since HEAD~1

stage "native build"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
stage "native tests"
ctest --preset native -j "$jobs"

stage "concurrency tests under ThreadSanitizer (build and run)"
# base, storage, rules, the GUI's app loop, platform; brightness: the queue's worker and the controller's
# lock; the mouse hook's shared hook and the pointer triggers' gates and reading task. Then the level
# capsule: shows, pointer operations, timers and window work on their threads at once; and the capsule's
# pointer handling (hook-thread filter, drag, wheel and hover tasks), one at a time.
tsan_tests=(base_tests config_storage_tests rule_tests gui_app_tests platform_tests brightness_tests
  brightness_action_tests pointer_platform_tests pointer_trigger_tests)
tsan_serial=(osd_tests app_osdwheel_tests)
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan -j "$jobs" --target "${tsan_tests[@]}" "${tsan_serial[@]}"
ctest --preset native-tsan -j "$jobs" -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
ctest --preset native-tsan -R "^($(IFS='|'; echo "${tsan_serial[*]}"))\$"

stage "Windows build"
# The native build's iconmaker and signupdate serve the cross build: no sub-build of its own.
cmake --preset windows-tests -DVANTREL_HOST_TOOLS_DIR="$PWD/build/native" >/dev/null
cmake --build --preset windows-tests -j "$jobs"

# The Wine suite keeps about half a processor busy: it mostly waits for Wine. The fuzz targets (20 seconds
# each on the committed corpus) build and run beside it at a lower priority, and their log follows.
stage "Windows tests under Wine, beside them the fuzz targets"
mkdir -p build
setsid nice -n 10 scripts/fuzz all 20 >build/fuzz-stage.log 2>&1 &
fuzz_pid=$!
trap 'kill -- "-$fuzz_pid" 2>/dev/null; show_times' EXIT
wine_rc=0
scripts/wine-session ctest --preset windows-tests || wine_rc=$?
fuzz_rc=0
wait "$fuzz_pid" || fuzz_rc=$?
trap show_times EXIT
cat build/fuzz-stage.log
if [ "$wine_rc" -ne 0 ] || [ "$fuzz_rc" -ne 0 ]; then
  echo "== failed: Windows tests exit $wine_rc, fuzz targets exit $fuzz_rc" >&2
  exit 1
fi
echo "== all tests passed"
