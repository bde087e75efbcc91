#!/usr/bin/env bash
# Every test of the show, as CI runs it:
#   1. the Debian packages (scripts/install-deps.sh);
#   2. the Release build in build/ and every test;
#   3. the sanitizer build in build-sanitize/ (AddressSanitizer, LeakSanitizer
#      and UndefinedBehaviorSanitizer), every test again and one whole
#      headless show; any sanitizer report fails the run;
#   4. a short run of every fuzz target (scripts/fuzz.sh; FUZZ_SECONDS per
#      target, default 60) in build-fuzz/;
#   5. the Windows build, cross-built with mingw-w64 and tested under Wine
#      (tests/windows/run.sh; the libraries are built once and cached);
#   6. the browser build, tested in headless Chromium, Firefox ESR and
#      WebKitGTK (tests/web/run.sh);
#   7. the 64-bit ARM Linux build, cross-built and tested under qemu-user
#      (tests/arm64/run.sh);
#   8. the release: every artifact in dist/ (scripts/release.sh), each
#      unpacked and run (tests/release/run.sh).
# SKIP_SANITIZE=1, SKIP_FUZZ=1, SKIP_WINDOWS=1, SKIP_WEB=1, SKIP_ARM64=1 or
# SKIP_RELEASE=1 leave a step out.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
step() { echo; echo "=== $* ($(($(date +%s) - started)) s)"; }
passed=0

# The count of a ctest run's closing line, "N% tests passed, 0 tests failed out of T".
count_tests() { local n; n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$1" | tail -n 1); echo "${n:-0}"; }

step "dependencies"
./scripts/install-deps.sh

step "Release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2 2>&1 | tee build/ctest.log
passed=$((passed + $(count_tests build/ctest.log)))

if [ "${SKIP_SANITIZE:-0}" != 1 ]; then
  step "sanitizer build and tests"
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF
  cmake --build build-sanitize -j2
  reports=$PWD/build-sanitize/sanitizer-reports
  rm -rf "$reports"
  mkdir -p "$reports"
  # Every report also goes to a file, so that a report from a program whose
  # exit code a test does not look at is still seen. 86 is no exit code of
  # the show's own.
  export ASAN_OPTIONS="log_path=$reports/asan:exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="log_path=$reports/ubsan:exitcode=86:print_stacktrace=1:halt_on_error=1"
  ctest --test-dir build-sanitize --output-on-failure -j2 -LE window 2>&1 | tee build-sanitize/ctest.log
  passed=$((passed + $(count_tests build-sanitize/ctest.log)))
  # The window tests (but those that time the picture against the music, which
  # need the Release build's speed) without LeakSanitizer: SDL opens D-Bus for the window and
  # never releases it, and the fast unwinder cannot tell those blocks from
  # others. Every other test, and the whole show below, looks for leaks.
  ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
    ctest --test-dir build-sanitize --output-on-failure -L window -LE timing 2>&1 | tee build-sanitize/ctest-window.log
  passed=$((passed + $(count_tests build-sanitize/ctest-window.log)))

  step "sanitizer build: the whole show, headless"
  build-sanitize/velmora --headless --seed 1 --trace build-sanitize/show.csv
  flips=$(($(wc -l <build-sanitize/show.csv) - 1))
  echo "the whole show: $flips flips, exit code 0"
  passed=$((passed + 1))
  unset ASAN_OPTIONS UBSAN_OPTIONS
  if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizer reports:"
    cat "$reports"/*
    exit 1
  fi
  echo "no sanitizer report"
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  step "fuzz targets, ${FUZZ_SECONDS:-60} s each"
  FUZZ_JOBS=2 ./scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
  passed=$((passed + $(ls tests/fuzz/fuzz_*.cpp | wc -l)))
fi

# A port's run closes with "N passed, M failed" (a word and a colon may stand before it).
count_port() { sed -n 's/^\([a-z0-9]*: \)\{0,1\}\([0-9]*\) passed, 0 failed$/\2/p' "$1" | tail -n 1; }

if [ "${SKIP_WINDOWS:-0}" != 1 ]; then
  step "Windows build under Wine"
  bash tests/windows/run.sh 2>&1 | tee build-windows-tests.log
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "test.sh: the Windows tests failed"; exit 1; }
  passed=$((passed + $(count_port build-windows-tests.log)))
fi

if [ "${SKIP_WEB:-0}" != 1 ] && [ -f tests/web/run.sh ]; then
  step "browser build in Chromium, Firefox ESR and WebKitGTK"
  bash tests/web/run.sh 2>&1 | tee build-web-tests.log
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "test.sh: the browser tests failed"; exit 1; }
  passed=$((passed + $(count_port build-web-tests.log)))
fi

if [ "${SKIP_ARM64:-0}" != 1 ]; then
  step "64-bit ARM Linux build under qemu"
  bash tests/arm64/run.sh 2>&1 | tee build-arm64-tests.log
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "test.sh: the arm64 tests failed"; exit 1; }
  passed=$((passed + $(count_port build-arm64-tests.log)))
fi

if [ "${SKIP_RELEASE:-0}" != 1 ]; then
  step "release packages"
  bash tests/release/run.sh 2>&1 | tee build-release-tests.log
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "test.sh: the release tests failed"; exit 1; }
  passed=$((passed + $(count_port build-release-tests.log)))
fi

step "done"
echo "test.sh: $passed passed, 0 failed"
