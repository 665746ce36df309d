#!/usr/bin/env bash
# Runs every fuzz target for MINUTES minutes (default 10), all at once, each from its checked-in
# seeds (fuzz/corpus/<target>) and the inputs earlier runs found (build/fuzz/corpus/<target>).
#
#   scripts/fuzz.sh [MINUTES]
#
# TARN_FUZZ_SECONDS, when set, gives the time per target in seconds instead (the test run's smoke
# pass); TARN_FUZZ_JOBS caps how many targets run at once (default: half the processors). A
# target that finds a crash, a leak or a broken invariant leaves the input in
# build/fuzz/findings/<target>/ and its log beside the corpus, and the script ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
seconds=${TARN_FUZZ_SECONDS:-$((minutes * 60))}
jobs=${TARN_FUZZ_JOBS:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
# The NTLM mechanism and its crypto library keep process-wide state they never free.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
# An allocation of an impossible size fails as it does outside the sanitizer (the NTLM mechanism
# asks for one on some damaged challenges, and copes with the failure).
export ASAN_OPTIONS="allocator_may_return_null=1"

[[ -f build/fuzz/build.ninja ]] ||
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DTARN_FUZZERS=ON -DTARN_BENCHMARKS=OFF -DTARN_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target tarn_fuzzers >/dev/null

# run_target NAME: one target for the time given; prints its line of the summary.
run_target() {
  local name=$1
  local corpus=build/fuzz/corpus/$name findings=build/fuzz/findings/$name
  mkdir -p "$corpus" "$findings" "fuzz/corpus/$name"
  if build/fuzz/fuzz/"$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$name" >"$corpus.log" 2>&1; then
    echo "$name: clean, $(grep -o 'number_of_executed_units: [0-9]*' "$corpus.log" | cut -d' ' -f2) executions"
  else
    echo "$name: FOUND A FAULT (input in $findings/, log in $corpus.log)"
    tail -n 40 "$corpus.log"
    return 1
  fi
}

status=0
running=0
for fuzzer in build/fuzz/fuzz/*_fuzzer; do
  run_target "$(basename "$fuzzer")" &
  if ((++running >= jobs)); then
    wait -n || status=1
    ((running--))
  fi
done
while ((running > 0)); do
  wait -n || status=1
  ((running--))
done
exit "$status"
