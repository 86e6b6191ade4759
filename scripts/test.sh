#!/usr/bin/env bash
# Builds velmora and runs every test: once in a plain build, once built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# Builds are most of the time this takes: compiled objects are kept in
# ccache's cache between runs, and debug information is line tables only.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Clones in other folders share the cache.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
fi

build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
}

# The plain build is optimised as a release is, and builds the benchmarks so
# that they keep compiling.
build "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"

# The sanitizers need no optimiser, and the benchmarks are not run here.
build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DVELMORA_SANITIZE=ON -DVELMORA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -LE no-sanitize
