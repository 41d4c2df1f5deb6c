#!/bin/sh
# Sets the machine up, builds the tests with the address and undefined-
# behaviour sanitizers in build-asan/ and runs the whole suite there.
#   --thread   builds and runs them with the thread sanitizer in build-tsan/
# The optimised build of the programs and benchmarks (build/, made by
# run.sh) is left alone.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
case "${1:-}" in
  "")
    folder=build-asan
    sanitizer=-DZR_SANITIZE=ON
    ;;
  --thread)
    folder=build-tsan
    sanitizer=-DZR_THREAD_SANITIZE=ON
    # Libraries that are not instrumented (ICU, fontconfig, WebKitGTK) hand
    # work between their own threads in ways the sanitizer cannot see; the
    # reports that stem from them, and nothing else, are suppressed, each
    # for the reason given in the file.
    TSAN_OPTIONS="suppressions=$root/scripts/tsan-suppressions.txt halt_on_error=1 ${TSAN_OPTIONS:-}"
    export TSAN_OPTIONS
    ;;
  *)
    echo "usage: $0 [--thread]" >&2
    exit 2
    ;;
esac
./scripts/setup.sh
# Light optimisation and line tables only: enough for readable reports, and
# the build stays well inside the time CI allows on two cores. Files compile
# in batches and the test programs share one precompiled header: much of a
# sanitized build's time is the same headers and templates compiled again
# for every file. The test programs' own files are not optimised at all:
# the optimiser is most of their compile time, and the code they test is
# optimised as before.
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" "$sanitizer" -DZR_BUILD_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON -DZR_PRECOMPILED_TEST_HEADERS=ON -DZR_UNOPTIMISED_TEST_PROGRAMS=ON
cmake --build "$folder" -j"$(nproc)"
cd "$folder"
ctest --output-on-failure -j"$(nproc)" --timeout 300
