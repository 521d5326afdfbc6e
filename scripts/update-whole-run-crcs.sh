#!/usr/bin/env bash
# Rewrites tests/whole_run/crcs.txt from whole headless runs of a build: for a change that is
# meant to alter the content or the pictures (commit the list with it and say so).
#   scripts/update-whole-run-crcs.sh              # build/retrace and build/retrace-tool
#   RETRACE=/path/to/retrace scripts/update-whole-run-crcs.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
cmake --build "$build" -j8 --target retrace retrace-tool >/dev/null
exec python3 tests/whole_run/whole_run.py --retrace "${RETRACE:-$build/retrace}" --tool "$build/retrace-tool" \
  --list tests/whole_run/crcs.txt --update
