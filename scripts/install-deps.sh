#!/usr/bin/env bash
# Installs the Debian packages retrace needs to build, test and run; only those that are missing.
# With --test also the tools the installation checks use (make test: the manual pages' formatter,
# the desktop entry's and metainfo's validators) and the OCR engine that reads the greetings off
# the frames; with --packaging those and what makes and checks the Debian package (make deb, CI);
# with --web those of the web build and its browser test (emscripten, chromium, Node.js and npm).
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libxmp-dev zlib1g-dev libpng-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev fonts-dejavu-core
  ffmpeg xvfb xauth xdotool libx11-dev python3
  clang libclang-rt-14-dev
)
checking=(man-db desktop-file-utils appstream tesseract-ocr tesseract-ocr-eng)
if [ "${1:-}" = --test ]; then
  packages+=("${checking[@]}")
elif [ "${1:-}" = --packaging ]; then
  packages+=(dpkg-dev debhelper lintian "${checking[@]}")
elif [ "${1:-}" = --web ]; then
  packages+=(emscripten chromium)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
