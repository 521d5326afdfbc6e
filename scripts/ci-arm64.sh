#!/usr/bin/env bash
# CI: the aarch64 build (make arm64): cross-compiled, then every test through qemu-user,
# the whole-run CRC list among them, which must hold byte for byte as on x86-64. At most eight
# jobs: emulated tests run several times slower, and the ones that time themselves need a core.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-4}
[ "$jobs" -gt 8 ] && jobs=8
make arm64 ARM64_BUILD="${BUILD:-build}-arm64" JOBS="$jobs"
