#!/usr/bin/env bash
# CI step: the web page in a real headless browser. Installs the web toolchain and the browser
# (scripts/install-web-deps.sh), builds the page (make web), then web/test-page.mjs drives
# Debian's chromium through puppeteer-core: start button, 10 s of changing pictures, Esc, the
# "ended" state, and the page's trace checked by the native retrace --replay.
# Usage: scripts/ci-web.sh   (uses $BUILD, default build, for the native program)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
make web BUILD="$build" JOBS="${JOBS:-$(nproc)}"
node web/test-page.mjs build-web "$build/retrace" "$build/web-test"
