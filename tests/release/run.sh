#!/usr/bin/env bash
# The release: makes every artifact (scripts/release.sh), then checks each as a
# user would receive it:
#   - each .deb (one per Linux build: build/, and build-arm64/ unless
#     SKIP_ARM64=1) unpacked (dpkg-deb -x) into a temporary root, its program
#     run from an unrelated folder without --data (an arm64 one through
#     qemu-aarch64); its architecture and declared dependencies; no lintian
#     error;
#   - each Linux tarball unpacked and its program run the same way;
#   - the Windows zip unpacked and its exe run under Wine;
#   - the web zip unpacked, served on 127.0.0.1, its index.html fetched;
#   - SHA256SUMS matches every artifact, and each name carries the version.
# Prints one line per check and "release: N passed, M failed" last; exits 1
# on a failure. SKIP_WEB=1 leaves the web zip out, SKIP_ARM64=1 the arm64
# packages (as scripts/release.sh does).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$root"

passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
check() { if eval "$2"; then pass "$1"; else fail "$1"; fi; }
finish() { echo "release: $passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit $?; }

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi
need=()
for p in lintian dpkg-dev zip unzip curl; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
[ ${#need[@]} -gt 0 ] && "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null

if ! scripts/release.sh >"$work/release.log" 2>&1; then
  tail -n 40 "$work/release.log"
  fail "scripts/release.sh"
  finish
fi
pass "scripts/release.sh"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
dist=$root/dist
windows=$dist/velmora-$version-windows-x64.zip
web=$dist/velmora-$version-web.zip

# The Linux builds, and their packages' names as each build's CPack
# configuration gives them: the architecture is the build's.
linux_builds=(build)
[ "${SKIP_ARM64:-0}" = 1 ] || linux_builds+=(build-arm64)
cpack_value() { sed -n "s/^set($2 \"\(.*\)\")\$/\1/p" "$1/CPackConfig.cmake"; }
debs=() tarballs=()
for dir in "${linux_builds[@]}"; do
  debs+=("$dist/velmora_${version}_$(cpack_value "$dir" CPACK_DEBIAN_PACKAGE_ARCHITECTURE).deb")
  tarballs+=("$dist/$(cpack_value "$dir" CPACK_PACKAGE_FILE_NAME).tar.gz")
done

expected=("${debs[@]}" "${tarballs[@]}" "$windows")
[ "${SKIP_WEB:-0}" = 1 ] || expected+=("$web")
for f in "${expected[@]}"; do check "dist/ has $(basename "$f")" '[ -s "$f" ]'; done
check "SHA256SUMS lists every artifact and matches" \
  '(cd "$dist" && [ "$(wc -l <SHA256SUMS)" -eq ${#expected[@]} ] && sha256sum --quiet -c SHA256SUMS)'
check "no artifact without the version $version in its name" \
  '[ -z "$(ls "$dist" | grep -v -e SHA256SUMS -e "$version")" ]'

# The emulator a Linux program needs on this machine, if any.
runner_of() {
  case "$(readelf -h "$1" 2>/dev/null | sed -n 's/^ *Machine: *//p')" in
    AArch64) [ "$(uname -m)" = aarch64 ] || echo qemu-aarch64 ;;
  esac
}

# A short headless show from an unrelated folder, without --data: the program
# must find its own data and draw the frame its build draws. $1: the program,
# $2: what it is, $3: the build's program.
mkdir "$work/elsewhere"
run_show() {
  local runner reference
  runner=$(runner_of "$1")
  reference=$work/reference-$(basename "$(dirname "$3")").png
  [ -s "$reference" ] || $runner "$3" --headless --seed 1 --frames 60 --dump-frame 60="$reference" >/dev/null 2>&1
  (cd "$work/elsewhere" && $runner "$1" --headless --seed 1 --frames 60 --dump-frame 60=frame.png) >"$work/show.out" 2>&1
  local code=$?
  check "$2: a short headless show from an unrelated folder exits 0 (got $code)" \
    '[ $code -eq 0 ] || { cat "$work/show.out"; false; }'
  check "$2: its frame is the one the build draws" 'cmp -s "$work/elsewhere/frame.png" "$reference"'
  rm -f "$work/elsewhere/frame.png"
}

# ---- the .deb packages ------------------------------------------------------------
# $1: the .deb, $2: the build folder it comes from.
check_deb() {
  local deb=$1 build=$2 unpacked=$work/deb-$2 arch
  arch=$(cpack_value "$build" CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  dpkg-deb -x "$deb" "$unpacked" && pass "dpkg-deb -x unpacks $(basename "$deb")" || fail "dpkg-deb -x unpacks $(basename "$deb")"
  local what=".deb ($arch)" runner
  runner=$(runner_of "$unpacked/usr/games/velmora")
  run_show "$unpacked/usr/games/velmora" "$what" "$build/velmora"
  check "$what: --version says $version" '[ "$($runner "$unpacked/usr/games/velmora" --version)" = "Velmora $version" ]'
  for f in usr/share/velmora/data/pal/pal_255.tpal usr/share/applications/velmora.desktop \
    usr/share/icons/hicolor/256x256/apps/velmora.png usr/share/man/man6/velmora.6.gz \
    usr/share/doc/velmora/copyright usr/share/doc/velmora/COPYING; do
    check "$what: has /$f" '[ -s "$unpacked/$f" ]'
  done
  check "$what: the manual page names the version" 'zcat "$unpacked/usr/share/man/man6/velmora.6.gz" | grep -q "Velmora $version"'
  dpkg-deb -I "$deb" >"$work/deb.info"
  local depends
  depends=$(sed -n 's/^ Depends: //p' "$work/deb.info")
  echo "  Depends: $depends"
  check "$what: Depends names libsdl2" 'grep -q "libsdl2" <<<"$depends"'
  check "$what: Depends names libopenmpt" 'grep -q "libopenmpt" <<<"$depends"'
  check "$what: section games, package velmora $version, architecture $arch" \
    'grep -qx " Section: games" "$work/deb.info" && grep -qx " Package: velmora" "$work/deb.info" &&
     grep -qx " Version: $version" "$work/deb.info" && grep -qx " Architecture: $arch" "$work/deb.info"'
  lintian "$deb" >"$work/lintian.out" 2>&1
  sed 's/^/  lintian: /' "$work/lintian.out" | grep -v "root privileges"
  check "$what: lintian reports no error" '! grep -q "^E:" "$work/lintian.out"'
}

# ---- the tarballs -------------------------------------------------------------------
# $1: the tarball, $2: the build folder it comes from.
check_tarball() {
  local tarball=$1 build=$2 top
  top=$(basename "$tarball" .tar.gz)
  mkdir "$work/tgz-$build"
  tar -xzf "$tarball" -C "$work/tgz-$build" && pass "$top.tar.gz unpacks" || fail "$top.tar.gz unpacks"
  run_show "$work/tgz-$build/$top/bin/velmora" "tarball ($top)" "$build/velmora"
  check "tarball ($top): carries the GPL note and the licences" \
    '[ -s "$work/tgz-$build/$top/share/doc/velmora/COPYING" ] && [ -s "$work/tgz-$build/$top/share/doc/velmora/LICENSE" ]'
}

for i in "${!linux_builds[@]}"; do
  [ -s "${debs[$i]}" ] && check_deb "${debs[$i]}" "${linux_builds[$i]}"
  [ -s "${tarballs[$i]}" ] && check_tarball "${tarballs[$i]}" "${linux_builds[$i]}"
done

# ---- Windows ----------------------------------------------------------------------
if [ -s "$windows" ]; then
  mkdir "$work/win"
  unzip -q "$windows" -d "$work/win" && pass "the Windows zip unpacks" || fail "the Windows zip unpacks"
  exe_dir=$work/win/velmora-$version-windows-x64
  check "Windows zip: velmora.exe and data/ in one folder" '[ -s "$exe_dir/velmora.exe" ] && [ -d "$exe_dir/data" ]'
  export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$root/build-windows/wineprefix} WINEDLLOVERRIDES="mscoree,mshtml="
  (cd "$work/elsewhere" && timeout 300 wine "$exe_dir/velmora.exe" --headless --frames 60) >"$work/wine.out" 2>&1
  code=$?
  check "Windows zip: velmora.exe --headless --frames 60 under Wine exits 0 (got $code)" \
    '[ $code -eq 0 ] || { cat "$work/wine.out"; false; }'
fi

# ---- the browser --------------------------------------------------------------------
if [ "${SKIP_WEB:-0}" != 1 ] && [ -s "$web" ]; then
  mkdir "$work/web"
  unzip -q "$web" -d "$work/web" && pass "the web zip unpacks" || fail "the web zip unpacks"
  page=$work/web/velmora-$version-web
  for f in index.html index.js index.wasm index.data page.js page.css audio-worklet.js; do check "web zip: has $f" '[ -s "$page/$f" ]'; done
  # Any free port: the server says which one it took.
  python3 -u -m http.server --bind 127.0.0.1 --directory "$page" 0 >"$work/server.log" 2>&1 &
  server=$!
  port=
  for _ in $(seq 50); do
    port=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -n "$port" ]; then
    status=$(curl -s -o "$work/index.html" -w '%{http_code}' "http://127.0.0.1:$port/index.html")
    check "web zip: index.html served with HTTP 200 (got $status)" '[ "$status" = 200 ]'
    check "web zip: the page loads index.js" 'grep -q "index.js" "$work/index.html"'
    status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/index.wasm")
    check "web zip: index.wasm served with HTTP 200 (got $status)" '[ "$status" = 200 ]'
  else
    cat "$work/server.log"
    fail "web zip: the local web server started"
  fi
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=
fi

finish
