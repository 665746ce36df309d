#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain build, once under
# AddressSanitizer + UndefinedBehaviorSanitizer, then every fuzz target at once for a short smoke
# run (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${TARN_FUZZ_SECONDS:-10}
# Paths relative to the checkout, so that every clone of the project shares one compiler cache.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true

# configure_once DIR ARGS...: configures a build tree the first time only.
configure_once() {
  local dir=$1
  shift
  [[ -f "$dir/build.ninja" ]] || cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}

run_suite() {
  local dir=$1
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

echo "== plain build"
configure_once build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build/release

echo "== sanitizer build"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
configure_once build/asan -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON -DTARN_BENCHMARKS=OFF
run_suite build/asan

echo "== fuzz smoke (${fuzz_seconds}s each, from the checked-in seeds)"
TARN_FUZZ_SECONDS=$fuzz_seconds bash scripts/fuzz.sh
