#!/usr/bin/env bash
# CI: the aarch64 build (make arm64): cross-compiled, then every test through qemu-user,
# the whole-run CRC list among them, which must hold byte for byte as on x86-64.
set -euo pipefail
cd "$(dirname "$0")/.."
make arm64 ARM64_BUILD="${BUILD:-build}-arm64" JOBS="${JOBS:-4}"
