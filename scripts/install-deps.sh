#!/usr/bin/env bash
# Installs the Debian packages retrace needs to build, test and run; only those that are missing.
# With --test also the tools the installation checks use (make test: the manual pages' formatter,
# the desktop entry's and metainfo's validators, and the OCR engine that reads the greetings off
# the frames); with --packaging those and what makes and checks
# the Debian package (make deb, CI); with --web those of the web build and its browser test
# (emscripten, chromium, firefox-esr, Node.js and npm); with --windows the MinGW-w64 cross
# compiler, Wine and what builds the Windows libraries from Debian's source packages (make
# windows, CI); with --arm64 those of the aarch64 cross build and its tests under emulation (make
# arm64: the cross compilers, qemu-user, the arm64 libraries beside the native ones, what builds
# libxmp from Debian's source).
set -euo pipefail
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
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
elif [ "${1:-}" = --arm64 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
    packages+=(libc6:arm64)   # an arm64 package is missing: apt's lists are read afresh below
  fi
  packages+=(g++-aarch64-linux-gnu qemu-user-static dpkg-dev patch
             libsdl2-dev:arm64 zlib1g-dev:arm64 libpng-dev:arm64 libx11-dev:arm64
             libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64 "${checking[@]}")
elif [ "${1:-}" = --web ]; then
  packages+=(emscripten chromium firefox-esr)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
elif [ "${1:-}" = --windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-tools wine wine64 dpkg-dev zip unzip nasm autoconf automake libtool)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
