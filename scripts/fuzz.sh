#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer,
# LeakSanitizer) and runs each for a bounded time on its seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs are names without "fuzz_" (default:
# all). FUZZ_JOBS=2 runs two targets at a time. New inputs that the fuzzers
# find go to <build>/fuzz-work/<target>/ (the committed seeds stay as they are);
# a crash, hang or leak leaves its input in <build>/fuzz-artifacts/ and makes
# the script fail. Build folder: $FUZZ_BUILD (default build-fuzz).
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-1}
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in tests/fuzz/fuzz_*.cpp; do t=$(basename "$f" .cpp); targets+=("${t#fuzz_}"); done
fi

mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF -DVELMORA_TOOLS=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' "${targets[@]}") || exit 1

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
run_one() {
  local t=$1 log="$build/fuzz-logs/$1.log"
  mkdir -p "$build/fuzz-work/$t"
  # -close_fd_mask=2: the code's own stderr lines (a font that fails to load)
  # are dropped; libFuzzer's and the sanitizers' reports still show.
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$t-" \
    "$build/fuzz-work/$t" "tests/fuzz/corpus/$t" >"$log" 2>&1
  local rc=$?
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
  if [ $rc -eq 0 ]; then
    echo "fuzz_$t: ${runs:-?} runs in ${seconds} s, $cov, no finding"
  else
    echo "fuzz_$t: FAILED (exit $rc) after ${runs:-?} runs; input in $build/fuzz-artifacts/, log:"
    grep -E 'ERROR|SUMMARY|#[0-9]+ 0x' "$log" | head -n 30
  fi
  return $rc
}

failed=0
running=0
for t in "${targets[@]}"; do
  if [ ! -f "tests/fuzz/fuzz_$t.cpp" ]; then echo "no fuzz target '$t'"; failed=1; continue; fi
  run_one "$t" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ $failed -eq 0 ] && echo "fuzz: every target ran ${seconds} s with no finding"
exit $failed
