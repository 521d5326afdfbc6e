#!/usr/bin/env bash
# CI step: the program built with ThreadSanitizer plays in real time for about 20 seconds in a
# window under Xvfb, with SDL's dummy audio driver, until the Esc that --keys puts into the
# keyboard queue at 20 s of music; then through two scene changes whose rows carry sync commands. Any ThreadSanitizer report fails the step. SDL draws with its
# software renderer: its OpenGL renderer would run Mesa's uninstrumented llvmpipe threads, whose
# own locking ThreadSanitizer cannot follow; the program's threads are the same either way. SDL
# may still load Mesa for the window, so reports from inside it are suppressed (ci-tsan.supp).
# Usage: scripts/ci-tsan.sh [build-folder]   (default: ${BUILD:-build}-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD:-build}-tsan}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_SANITIZE=thread \
  -DRETRACE_BUILD_TESTS=OFF -DRETRACE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target retrace retrace_content -j"$jobs"

run=$(realpath "$build")/tsan-run
supp=$(realpath scripts/ci-tsan.supp)
rm -rf "$run"
mkdir -p "$run"
status=0
(cd "$build/data" && SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$supp" \
  timeout -s KILL 180 xvfb-run -a ../retrace --keys 27@20 --trace "$run/trace.txt" \
  >"$run/stdout.txt" 2>"$run/stderr.txt") || status=$?

fail() {
  echo "ci-tsan: $1"
  echo "---- standard error"
  head -n 120 "$run/stderr.txt"
  exit 1
}
grep -q "WARNING: ThreadSanitizer" "$run/stderr.txt" && fail "ThreadSanitizer reports (status $status)"
[ "$status" -eq 255 ] || fail "expected the Esc to end the run with status 255, got $status"
grep -qx "K 27" "$run/trace.txt" || fail "the Esc was never read from the keyboard queue"
grep -qx "E 255" "$run/trace.txt" || fail "the trace does not end with E 255"
echo "ci-tsan: $(grep -c '^P ' "$run/trace.txt") frames presented, no reports"

# The scene changes 2 -> 3 and 3 -> 4, where a sync command and the next scene's own palette
# upload fall on the same row: the timer thread raises the row while the flow enters the scene.
status=0
(cd "$build/data" && SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$supp" \
  timeout -s KILL 180 xvfb-run -a ../retrace --start p2r40 --end p4r4 --trace "$run/change.txt" \
  >"$run/stdout.txt" 2>"$run/stderr.txt") || status=$?
grep -q "WARNING: ThreadSanitizer" "$run/stderr.txt" && fail "ThreadSanitizer reports at a scene change (status $status)"
[ "$status" -eq 0 ] || fail "expected the run to its end point to end with status 0, got $status"
grep -qx "S 3 0" "$run/change.txt" || fail "the run never reached position 3"
(cd "$build/data" && ../retrace --replay "$run/change.txt" 2>"$run/replay.txt") || fail "the trace does not replay: $(tail -1 "$run/replay.txt")"
echo "ci-tsan: scene changes 2 -> 3 -> 4 played and replayed, no reports"
