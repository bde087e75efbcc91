#!/usr/bin/env bash
# Makes every release artifact in dist/, each named with the project's version
# (project(VERSION) in CMakeLists.txt), and their SHA256SUMS:
#   velmora_VERSION_amd64.deb              the Debian package (cpack, build/)
#   velmora-VERSION-linux-x86_64.tar.gz    the same install tree as a tarball
#   velmora_VERSION_arm64.deb              the same two for 64-bit ARM
#   velmora-VERSION-linux-aarch64.tar.gz   (scripts/build-arm64.sh, build-arm64/)
#   velmora-VERSION-windows-x64.zip        scripts/build-windows.sh
#   velmora-VERSION-web.zip                the page from scripts/build-web.sh
# The Linux packages' architecture is each build's (amd64 above for an x86-64
# build machine). A part that fails stops the release. SKIP_WEB=1 leaves the
# web zip out, SKIP_ARM64=1 the arm64 packages.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

say() { echo "release: $*" >&2; }
fail() { echo "release: FAILED: $*" >&2; exit 1; }

# dpkg-shlibdeps (dpkg-dev) finds the package's runtime dependencies.
missing=()
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
command -v zip >/dev/null || missing+=(zip)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

rm -rf dist
mkdir dist

# ---- Linux: the .deb and the tarball -----------------------------------------
say "Linux build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "configuring build/"
cmake --build build -j"$(nproc)" || fail "building build/"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in build/CMakeCache.txt"
say "version $version"
[ "$(build/velmora --version)" = "Velmora $version" ] || fail "build/velmora --version does not say $version"

# The .deb and the tarball of a Linux build folder, named as its CPack
# configuration says (the build's architecture and processor).
linux_packages() {
  local dir=$1 arch name
  arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$dir/CPackConfig.cmake")
  name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$dir/CPackConfig.cmake")
  [ -n "$arch" ] && [ -n "$name" ] || fail "no package architecture or file name in $dir/CPackConfig.cmake"
  local deb=velmora_${version}_$arch.deb tarball=$name.tar.gz
  rm -f "$dir/$deb" "$dir/$tarball"
  (cd "$dir" && cpack -G "DEB;TGZ" >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; fail "cpack in $dir"; }
  for f in "$deb" "$tarball"; do
    [ -f "$dir/$f" ] || fail "cpack made no $dir/$f"
    cp "$dir/$f" dist/
  done
}
linux_packages build

# ---- 64-bit ARM Linux: the .deb and the tarball --------------------------------
if [ "${SKIP_ARM64:-0}" = 1 ]; then
  say "SKIP_ARM64=1: no arm64 packages"
else
  say "64-bit ARM Linux build (build-arm64/)"
  scripts/build-arm64.sh || fail "scripts/build-arm64.sh (SKIP_ARM64=1 leaves the arm64 packages out)"
  [ "$(qemu-aarch64 build-arm64/velmora --version)" = "Velmora $version" ] || fail "build-arm64/velmora --version does not say $version"
  linux_packages build-arm64
fi

# ---- Windows -----------------------------------------------------------------
say "Windows build (build-windows/)"
scripts/build-windows.sh || fail "scripts/build-windows.sh"
windows=velmora-$version-windows-x64.zip
[ -f "build-windows/$windows" ] || fail "scripts/build-windows.sh made no build-windows/$windows"
cp "build-windows/$windows" dist/

# ---- the browser ---------------------------------------------------------------
if [ "${SKIP_WEB:-0}" = 1 ]; then
  say "SKIP_WEB=1: no web zip"
else
  say "browser build (build-web/)"
  [ -x scripts/build-web.sh ] || fail "scripts/build-web.sh is missing (SKIP_WEB=1 leaves the web zip out)"
  scripts/build-web.sh || fail "scripts/build-web.sh (SKIP_WEB=1 leaves the web zip out)"
  web=velmora-$version-web
  for f in index.html index.js index.wasm index.data; do
    [ -s "build-web/$f" ] || fail "build-web/$f is missing after scripts/build-web.sh"
  done
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  mkdir "$stage/$web"
  # The page's files (a folder of sources beside them is not part of it).
  find build-web -maxdepth 1 -type f -exec cp {} "$stage/$web/" \;
  cp LICENSE "$stage/$web/LICENSE.txt"
  cp data/LICENSE "$stage/$web/data-LICENSE.txt"
  cp data/FONTS-LICENSE "$stage/$web/data-FONTS-LICENSE.txt"
  (cd "$stage" && zip -qr -X "$root/dist/$web.zip" "$web")
fi

# ---- checksums -----------------------------------------------------------------
(cd dist && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
say "dist/:"
(cd dist && ls -l | awk 'NR > 1 { printf "  %-40s %10d bytes\n", $9, $5 }') >&2
