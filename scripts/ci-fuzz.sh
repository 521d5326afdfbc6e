#!/usr/bin/env bash
# CI step: every libFuzzer target (fuzz_<name>, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) runs for 60 seconds over its seed corpus; all targets run at once.
# A crash, a sanitizer report, a leak or a slow input fails the step. Without clang it is skipped.
# Usage: scripts/ci-fuzz.sh [build-folder]   (default: ${BUILD:-build}-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD:-build}-fuzz}
jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-60}

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "ci-fuzz: no clang, skipped"
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_FUZZ=ON \
  -DRETRACE_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS=-fno-sanitize-recover=all -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all \
  -DRETRACE_BUILD_BENCH=OFF >/dev/null
names=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. fuzz_corpus_\([A-Za-z0-9_]*\)$/\1/p' | sort)
[ -n "$names" ] || { echo "ci-fuzz: no fuzz targets"; exit 1; }
targets=""
for n in $names; do targets="$targets fuzz_$n fuzz_corpus_$n"; done
cmake --build "$build" --target $targets -j"$jobs"

work=$(realpath "$build")/fuzz-run
rm -rf "$work"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
declare -A pids
for n in $names; do
  exe=$(find "$build" -type f -name "fuzz_$n" -perm -u+x | head -n 1)
  mkdir -p "$work/$n/new" "$work/$n/crashes"
  # New inputs go to the first folder, so the generated seed corpus stays as the build made it.
  "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$n/crashes/" "$work/$n/new" "$build/fuzz-corpus/$n" \
    >"$work/$n/log.txt" 2>&1 &
  pids[$n]=$!
done
failed=0
for n in $names; do
  if wait "${pids[$n]}"; then
    echo "ci-fuzz: fuzz_$n: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$n/log.txt" | grep -o '[0-9]*$') runs, no crash"
  else
    echo "ci-fuzz: fuzz_$n FAILED; inputs in $work/$n/crashes"
    tail -n 60 "$work/$n/log.txt"
    failed=1
  fi
done
exit $failed
