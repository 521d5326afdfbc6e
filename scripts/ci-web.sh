#!/usr/bin/env bash
# CI step: the web page in real headless browsers. Installs the web toolchain and the browsers
# (scripts/install-web-deps.sh), builds the page (make web) and the native retrace, then
# web/test-page.mjs drives Debian's chromium and firefox-esr through puppeteer-core (see there:
# play, the controls, seeking, a link to a moment, the silent run, each trace checked by the
# native retrace --replay) and prints the page's timing figures and weight; web/level-check.mjs
# compares the page's music level with the native WAV's.
# Usage: scripts/ci-web.sh   (uses $BUILD, default build, for the native program)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
jobs=${JOBS:-$(nproc)}
make web BUILD="$build" JOBS="$jobs"
cmake --build "$build" -j"$jobs" --target retrace
mkdir -p "$build/web-test"
"$build/retrace" --data build-web --headless --wav "$build/web-test/native.wav" --end 1:00 >/dev/null
node web/level-check.mjs build-web/vastsong.xm "$build/web-test/native.wav"
node web/test-page.mjs build-web "$build/retrace" "$build/web-test"
