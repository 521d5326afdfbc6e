#!/usr/bin/env bash
# CI step: everything built with AddressSanitizer and UndefinedBehaviorSanitizer, then every test
# (the unit tests and the end-to-end runs of the built program, which test_demo starts as child
# processes). Any sanitizer report fails the step. AddressSanitizer and LeakSanitizer write their
# reports to files, so that one from a child process whose exit status a test expected to be
# non-zero anyway still fails; UndefinedBehaviorSanitizer stops the process with status 66, which
# the tests see as a wrong status.
# Usage: scripts/ci-asan.sh [build-folder]   (default: ${BUILD:-build}-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD:-build}-asan}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS=-fno-sanitize-recover=all -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all \
  -DRETRACE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"

reports=$(realpath "$build")/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=66:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=66"
export LSAN_OPTIONS="suppressions=$(realpath scripts/ci-lsan.supp):print_suppressions=0"

# The window tests show SDL windows on Xvfb: SDL loads the X and GL libraries itself and unloads
# them before the leak check, so what they leave behind can be neither attributed nor
# suppressed. Those tests run with the leak check off (ASan and UBSan stay on); all others with it.
# Tests are chosen by number (-I), as their names may hold regular-expression characters.
window_tests=$(cd "$build" && ctest -N -V | sed -n 's|^\([0-9]*\): Test command: .*/test_window .*|\1|p' | paste -sd, -)
other_tests=$(cd "$build" && ctest -N -V | sed -n 's|^\([0-9]*\): Test command: \(.*\)$|\1 \2|p' |
  grep -v '/test_window ' | cut -d' ' -f1 | paste -sd, -)
status=0
if [ -n "$window_tests" ]; then
  (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 1800 -I "0,0,0,$other_tests") || status=$?
  (cd "$build" && ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
    ctest --output-on-failure -j"$jobs" --timeout 1800 -I "0,0,0,$window_tests") || status=$?
else
  (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 1800) || status=$?
fi
if compgen -G "$reports/*" >/dev/null; then
  for f in "$reports"/*; do
    echo "---- $f"
    head -n 60 "$f"
  done
  echo "ci-asan: sanitizer reports found (above)"
  exit 1
fi
exit $status
