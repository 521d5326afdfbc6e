#!/usr/bin/env bash
# Installs what the web build and its browser test need, beside scripts/install-deps.sh:
# Debian's emscripten, Node.js with npm, chromium and firefox-esr, then the npm packages of web/
# exactly as web/package-lock.json pins them (the music player chiptune3 and puppeteer-core,
# which drives the installed browsers; it downloads none of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --web
if [ ! -d web/node_modules/chiptune3 ] || [ ! -d web/node_modules/puppeteer-core ] ||
   [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
