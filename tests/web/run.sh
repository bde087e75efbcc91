#!/usr/bin/env bash
# The browser build's tests: builds it (scripts/build-web.sh), installs
# Debian's chromium, the other engines and puppeteer-core (tests/web/node_modules,
# from the committed package-lock.json), then checks
#   - the page's pacing logic (a native GoogleTest of src/platform/web/WebPacer);
#   - the program under node: a whole headless show with seed 1 gives the frame
#     hashes in tests/web/golden/frames.hash (this build's own: a build without
#     the x87 extended type draws its own plasma and fractal frames) and a WAV
#     byte-identical to the Linux one (tests/golden/audio.sha256); and flip
#     HoldFlip of each scene started with --scene N gives the picture in
#     tests/web/golden/scenes.txt;
#   - the page's files are at most 3 MB gzipped;
#   - the music worklet under node: unchanged samples at the music's rate, and
#     resampled without a break at another (tests/web/worklet.test.js);
#   - the page in headless Chromium (tests/web/page.test.js);
#   - the page on a phone in Chromium's phone emulation (tests/web/phone.test.js),
#     with screenshots of its cards and the show in build-web-cmake/screenshots/;
#   - the page in Firefox ESR and WebKitGTK, each with a PulseAudio null sink
#     as its sound device (tests/web/engines.test.js; their Debian packages
#     come from scripts/engine-deps.sh);
#   - listening to the page in headless Chromium while its main thread stalls
#     for 100 and 250 ms every 2 s, scenes 2 and 4: what reaches the speakers
#     equals the music of `velmora --headless --audio-out` from the first
#     sound on (tests/web/listen.test.js). The reference is the native program
#     of the Linux build in build/ when there is one, else the node program
#     (whose music this script checks to be byte-identical to Linux's).
# Prints one line per check and "N passed, M failed" last; exits 1 on a failure.
#   tests/web/run.sh            run the tests
#   tests/web/run.sh --update   write tests/web/golden from this build
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$root/tests/web
golden=$here/golden
mode=${1:-check}
hold_flip=720  # 12 s into a scene: after the page test's 10 s of counting
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"

passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish() { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit $?; }

"$root/scripts/build-web.sh" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build-web.sh"; finish; }
node_prog=$root/build-web-cmake/velmora.js
export NODE_PATH=/usr/share/nodejs
run_node() { node --no-experimental-fetch "$node_prog" "$@"; }
rgb_hash() { convert "$1" -depth 8 rgb:- | sha256sum | cut -d' ' -f1; }

if [ "$mode" = --update ]; then
  mkdir -p "$golden"
  run_node --headless --seed 1 --frame-hash "$golden/frames.hash" --data "$root/data" >/dev/null || exit 1
  {
    echo "# scene, flip, SHA-256 of its RGB bytes (--headless --seed 1 --scene N)"
    for scene in 1 2 3 4 5; do
      run_node --headless --seed 1 --scene $scene --frames $hold_flip --dump-frame "$hold_flip=$work/s$scene.png" \
        --data "$root/data" >/dev/null || exit 1
      echo "$scene $hold_flip $(rgb_hash "$work/s$scene.png")"
    done
  } >"$golden/scenes.txt"
  echo "web golden: wrote $(wc -l <"$golden/frames.hash") frame hashes and $(grep -vc '^#' "$golden/scenes.txt") scene frames"
  exit 0
fi

# --- tools ----------------------------------------------------------------------
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi
need=()
for p in chromium imagemagick libgtest-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  "${SUDO[@]}" apt-get -q -o DPkg::Lock::Timeout=600 update >"$work/apt.log" 2>&1
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 install -y \
    --no-install-recommends "${need[@]}" >>"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "installing ${need[*]}"; finish; }
fi
# Firefox ESR, WebKitGTK, PulseAudio and Xvfb for the page in the other engines.
"$root/scripts/engine-deps.sh" >"$work/engine-deps.log" 2>&1 || { cat "$work/engine-deps.log"; fail "scripts/engine-deps.sh"; finish; }
if [ ! -d "$here/node_modules/puppeteer-core" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --ignore-scripts >"$work/npm.log" 2>&1) || { cat "$work/npm.log"; fail "npm ci"; finish; }
fi

# --- the pacing logic ---------------------------------------------------------
if g++ -std=c++20 -O1 -Wall -Wextra -I"$root/src" "$here/test_web_pacer.cpp" "$root/src/platform/web/WebPacer.cpp" \
     -lgtest -lgtest_main -pthread -o "$work/test_web_pacer" >"$work/pacer.log" 2>&1 &&
   "$work/test_web_pacer" >>"$work/pacer.log" 2>&1; then
  pass "pacing: $(grep -c '^\[       OK' "$work/pacer.log") cases"
else
  cat "$work/pacer.log"
  fail "pacing"
fi

# --- the program under node ---------------------------------------------------
if run_node --headless --seed 1 --frame-hash "$work/frames.hash" --audio-out "$work/show.wav" --data "$root/data" \
     >"$work/node.log" 2>&1; then
  if cmp -s "$work/frames.hash" "$golden/frames.hash"; then
    pass "node: the whole show's $(wc -l <"$work/frames.hash") frame hashes"
  else
    first=$(cmp "$work/frames.hash" "$golden/frames.hash" 2>&1 | head -1)
    fail "node: frame hashes differ from tests/web/golden/frames.hash ($first)"
  fi
  if [ "$(sha256sum "$work/show.wav" | cut -d' ' -f1)" = "$(cat "$root/tests/golden/audio.sha256")" ]; then
    pass "node: the WAV is byte-identical to the Linux build's"
  else
    fail "node: the WAV differs from the Linux build's (tests/golden/audio.sha256)"
  fi
else
  cat "$work/node.log"
  fail "node: a headless show"
fi
while read -r scene flip want; do
  if run_node --headless --seed 1 --scene "$scene" --frames "$flip" --dump-frame "$flip=$work/s$scene.png" \
       --data "$root/data" >/dev/null 2>&1 && [ "$(rgb_hash "$work/s$scene.png")" = "$want" ]; then
    pass "node: scene $scene, flip $flip"
  else
    fail "node: scene $scene, flip $flip differs from tests/web/golden/scenes.txt"
  fi
done < <(grep -v '^#' "$golden/scenes.txt")

# --- the transfer ---------------------------------------------------------------
total=0
for f in index.html index.js index.wasm index.data page.js picture.js controls.js audio-worklet.js page.css; do
  total=$((total + $(gzip -9 -c "$root/build-web/$f" | wc -c)))
done
if [ "$total" -le $((3 * 1024 * 1024)) ]; then
  pass "transfer: $total bytes gzipped (at most 3 MiB)"
else
  fail "transfer: $total bytes gzipped, over 3 MiB"
fi

# --- the music worklet under node ----------------------------------------------
node "$here/worklet.test.js" >"$work/worklet.log" 2>&1
cat "$work/worklet.log"
passed=$((passed + $(grep -c '^PASS:' "$work/worklet.log")))
failed=$((failed + $(grep -c '^FAIL:' "$work/worklet.log")))
grep -q '^WORKLET TESTS DONE' "$work/worklet.log" || fail "worklet.test.js did not finish"

# --- the page in headless Chromium ----------------------------------------------
node "$here/page.test.js" "$root/build-web" "$golden/scenes.txt" >"$work/page.log" 2>&1
cat "$work/page.log" | grep -v '^PASSED\|^FAILED'
passed=$((passed + $(grep -c '^PASS:' "$work/page.log")))
failed=$((failed + $(grep -c '^FAIL:' "$work/page.log")))
grep -q '^PAGE TESTS DONE' "$work/page.log" || fail "page.test.js did not finish"

# --- the page on a phone (Chromium's phone emulation) ------------------------------
shots=$root/build-web-cmake/screenshots
node "$here/phone.test.js" "$root/build-web" "$shots" >"$work/phone.log" 2>&1
cat "$work/phone.log"
passed=$((passed + $(grep -c '^PASS:' "$work/phone.log")))
failed=$((failed + $(grep -c '^FAIL:' "$work/phone.log")))
grep -q '^PHONE TESTS DONE' "$work/phone.log" || fail "phone.test.js did not finish"
# --- the page in Firefox ESR and WebKitGTK ----------------------------------------
node "$here/engines.test.js" "$root/build-web" "$golden/scenes.txt" >"$work/engines.log" 2>&1
grep -v '^PASSED\|^FAILED' "$work/engines.log"
passed=$((passed + $(grep -c '^PASS:' "$work/engines.log")))
failed=$((failed + $(grep -c '^FAIL:' "$work/engines.log")))
grep -q '^ENGINE TESTS DONE' "$work/engines.log" || fail "engines.test.js did not finish";
# --- listening to the page --------------------------------------------------------
native=${VELMORA_NATIVE:-$root/build/velmora}
mkdir -p "$work/listen"
for scene in 2 4; do
  reference=(--headless --seed 1 --scene $scene --frames 1800 --audio-out "$work/listen/scene$scene.wav" --data "$root/data")
  if [ -x "$native" ]; then "$native" "${reference[@]}"; else run_node "${reference[@]}"; fi >/dev/null 2>&1 ||
    fail "listening: the reference music of scene $scene"
done
node "$here/listen.test.js" "$root/build-web" "$work/listen" >"$work/listen.log" 2>&1
cat "$work/listen.log"
passed=$((passed + $(grep -c '^PASS:' "$work/listen.log")))
failed=$((failed + $(grep -c '^FAIL:' "$work/listen.log")))
grep -q '^LISTEN TESTS DONE' "$work/listen.log" || fail "listen.test.js did not finish"
finish
