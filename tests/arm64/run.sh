#!/usr/bin/env bash
# The 64-bit ARM Linux build, tested here under qemu-user: builds build-arm64/
# with its unit tests (scripts/build-arm64.sh), then checks
#   - the unit tests (ctest runs them through qemu-aarch64);
#   - a whole headless show with seed 1: every frame hash equals the web
#     build's reference (tests/web/golden/frames.hash: neither build has the
#     x87 extended type, and both round every operation alike), and the WAV
#     equals the Linux one (tests/golden/audio.sha256);
#   - the .deb and the tarball (cpack): unpacked, their program run from an
#     unrelated folder without --data draws the build's own frame.
# This machine starts no aarch64 program by itself: every run names the
# emulator. Closes with "N passed, M failed"; exits 1 when anything failed.
#   SKIP_BUILD=1 tests/arm64/run.sh   tests what build-arm64/ holds
set -u
cd "$(dirname "$0")/../.."
root=$PWD
if [ "${SKIP_BUILD:-0}" != 1 ]; then
  VELMORA_TESTS=ON scripts/build-arm64.sh || { echo "arm64: the build failed"; echo "arm64: 0 passed, 1 failed"; exit 1; }
fi
build=$root/build-arm64
qemu=qemu-aarch64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {
  if eval "$2"; then echo "ok: $1"; passed=$((passed + 1)); else echo "FAIL: $1"; failed=$((failed + 1)); fi
}

start=$(date +%s)
ctest --test-dir "$build" -j2 --output-on-failure >"$work/ctest.log" 2>&1
units=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 of \2/p' "$work/ctest.log")
check "unit tests under qemu ($units failed) in $(($(date +%s) - start)) s" 'grep -q "100% tests passed" "$work/ctest.log"' ||
  tail -n 30 "$work/ctest.log"

# The whole show, headless.
start=$(date +%s)
(cd "$work" && "$qemu" "$build/velmora" --headless --seed 1 --frame-hash frames.hash --audio-out show.wav) \
  >"$work/out" 2>&1
code=$?
check "whole headless show exits 0 ($code) in $(($(date +%s) - start)) s" '[ $code -eq 0 ] || { cat "$work/out"; false; }'
check "every frame hash ($(wc -l <"$work/frames.hash" 2>/dev/null || echo no) flips) equals the web build's reference" \
  'cmp "$work/frames.hash" tests/web/golden/frames.hash'
check "the WAV equals the Linux golden reference" \
  '[ "$(sha256sum <"$work/show.wav" | cut -d" " -f1)" = "$(cut -d" " -f1 tests/golden/audio.sha256)" ]'

# The packages, as a user unpacks them.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$build/velmora_${version}_$arch.deb
rm -f "$deb" "$build/$name.tar.gz"
(cd "$build" && cpack -G "DEB;TGZ" >cpack.log 2>&1)
check "cpack makes $(basename "$deb") and $name.tar.gz" '[ -s "$deb" ] && [ -s "$build/$name.tar.gz" ] || { cat "$build/cpack.log"; false; }'
check "the .deb's architecture is arm64 ($arch)" '[ "$(dpkg-deb -f "$deb" Architecture 2>/dev/null)" = arm64 ]'

mkdir "$work/elsewhere" "$work/deb" "$work/tgz"
(cd "$work/elsewhere" && "$qemu" "$build/velmora" --headless --seed 1 --frames 300 --dump-frame 300="$work/reference.png") \
  >/dev/null 2>&1
# $1: the unpacked program, $2: what it is.
run_unpacked() {
  (cd "$work/elsewhere" && "$qemu" "$1" --headless --seed 1 --frames 300 --dump-frame 300=frame.png) >"$work/out" 2>&1
  local code=$?
  check "$2: a short show from an unrelated folder exits 0 ($code) and draws the build's frame" \
    '[ $code -eq 0 ] && cmp -s "$work/elsewhere/frame.png" "$work/reference.png" || { cat "$work/out"; false; }'
  rm -f "$work/elsewhere/frame.png"
}
check "dpkg-deb -x unpacks the .deb" 'dpkg-deb -x "$deb" "$work/deb"' && run_unpacked "$work/deb/usr/games/velmora" ".deb"
check "the tarball unpacks" 'tar -xzf "$build/$name.tar.gz" -C "$work/tgz"' && run_unpacked "$work/tgz/$name/bin/velmora" "tarball"

echo "arm64: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
