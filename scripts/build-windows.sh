#!/usr/bin/env bash
# Builds the Windows program on this Linux machine: build-windows/velmora.exe,
# one static 64-bit exe that imports only Windows' own DLLs, and the release
# zip build-windows/velmora-VERSION-windows-x64.zip (the exe, data/, a plain
# README and the licence texts). The libraries come from
# scripts/windows-deps.sh (built once from Debian's source packages, then
# cached outside the clone).
#   scripts/build-windows.sh            # the program and the zip
#   VELMORA_TESTS=ON scripts/build-windows.sh   # also the unit tests (run under Wine)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(scripts/windows-deps.sh | tail -n 1)
# The unit tests are listed at build time by running them under Wine.
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wineprefix}
command -v zip >/dev/null || {
  if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends zip >&2
}
# A new library prefix (other versions) invalidates every path CMake found.
if [ "$(cat build-windows/libraries-prefix 2>/dev/null)" != "$prefix" ]; then
  rm -rf build-windows/CMakeCache.txt build-windows/CMakeFiles
  mkdir -p build-windows
  echo "$prefix" >build-windows/libraries-prefix
fi
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DVELMORA_WINDOWS_PREFIX="$prefix" \
  -DVELMORA_TESTS="${VELMORA_TESTS:-OFF}" >/dev/null
cmake --build build-windows -j"$(nproc)"

# The release zip.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
name=velmora-$version-windows-x64
stage=build-windows/$name
rm -rf "$stage" "build-windows/$name.zip"
mkdir -p "$stage"
cp build-windows/velmora.exe "$stage/"
cp -rL data "$stage/data"
# Plain text with Windows line ends, for Notepad.
sed 's/$/\r/' packaging/windows/README.txt | sed "s/@VERSION@/$version/" >"$stage/README.txt"
for licence in LICENSE data/LICENSE data/FONTS-LICENSE; do
  [ -f "$licence" ] && sed 's/$/\r/' "$licence" >"$stage/$(echo "$licence" | tr / -).txt"
done
for f in packaging/licenses/SDL2 packaging/licenses/libopenmpt packaging/licenses/libpng packaging/licenses/zlib; do sed 's/$/\r/' "$f" >"$stage/licenses-$(basename "$f").txt"; done
(cd build-windows && zip -qr -X "$name.zip" "$name")
echo "build-windows: build-windows/velmora.exe and build-windows/$name.zip"
