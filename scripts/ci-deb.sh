#!/usr/bin/env bash
# CI step: the Debian package (make deb, with the packaging tools installed by it), then lintian
# on it; any lintian error fails the step, warnings are shown.
# Usage: scripts/ci-deb.sh [build-folder]   (default: ${BUILD:-build}-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD:-build}-deb}

make deb BUILD="$build" JOBS="${JOBS:-$(nproc)}"
deb=$(ls "$build"/retrace_*.deb)
dpkg-deb --field "$deb" Package Version Depends Recommends
lintian --fail-on error --info "$deb"
echo "ci-deb: $(basename "$deb"): no lintian error"
