#!/usr/bin/env bash
# Builds the 64-bit ARM Linux program on this machine: build-arm64/velmora,
# cross-compiled for aarch64 against Debian's arm64 libraries (installed by
# scripts/arm64-deps.sh; see cmake/aarch64-linux-gnu.cmake), and its manual
# page, written by the program itself under qemu-aarch64.
#   scripts/build-arm64.sh                      # the program
#   VELMORA_TESTS=ON scripts/build-arm64.sh     # also the unit tests (run under qemu)
#   cpack --config build-arm64/CPackConfig.cmake   # then the .deb and the tarball
# Run the result with `qemu-aarch64 build-arm64/velmora ...`: this machine
# does not start aarch64 programs by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/arm64-deps.sh
cmake -S . -B build-arm64 -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DVELMORA_TESTS="${VELMORA_TESTS:-OFF}" >/dev/null
cmake --build build-arm64 -j"$(nproc)"
machine=$(readelf -h build-arm64/velmora | sed -n 's/^ *Machine: *//p')
[ "$machine" = AArch64 ] || { echo "build-arm64: build-arm64/velmora is built for '$machine', not AArch64" >&2; exit 1; }
echo "build-arm64: build-arm64/velmora"
