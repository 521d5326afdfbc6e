#!/usr/bin/env bash
# Names the service worker's cache of the page in DIR after a digest of every file it caches
# (the PAGE_FILES list of sw.js), so that a visitor's browser fetches the page anew after it
# changed and keeps it offline otherwise. A file of the list missing from DIR is an error.
# Usage: scripts/web-page-version.sh DIR
set -euo pipefail
cd "$1"
mapfile -t files < <(sed -n '/^const PAGE_FILES/,/^]/p' sw.js | grep -o "'[^']*'" | tr -d "'")
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "web-page-version.sh: $1/$f is missing" >&2; exit 1; }
done
digest=$(sha256sum "${files[@]}" | sha256sum | cut -c1-16)
sed -i "s/@PAGE_VERSION@/$digest/" sw.js
