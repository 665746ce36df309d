#!/usr/bin/env bash
# Builds the tests of the parts that run on many threads with ThreadSanitizer (build/tsan) and
# runs them: the transport and its listener, the service and its store, the client, the column
# value cache, the framework (whose data object describes items on several threads) and the
# stress test of all of them at once. Any race fails the run.
#
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
# Races inside third-party libraries the project cannot change (each with its reason there);
# halt at the first of ours.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

tests=(soap_transport_test service_store_test service_test service_wcf_server_test columns_test
       framework_test service_stress_test)
[[ -f build/tsan/build.ninja ]] ||
  cmake --preset tsan -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/tsan -j "$(nproc)" --target "${tests[@]}"
labels=$(IFS='|'; echo "${tests[*]}")
ctest --test-dir build/tsan -j "$(nproc)" --output-on-failure --timeout 600 -L "^($labels)\$"
