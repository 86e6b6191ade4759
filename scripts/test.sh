#!/usr/bin/env bash
# Builds velmora and runs every test: once in a plain build, once built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
# The sources are formatted as .clang-format says.
"$root/scripts/check-format.sh"

# The tests of what follows the user's locale (dates, times, the decimal
# separator) run in the C locale and again in the tutor's Russian one, which
# the C library must have generated. Listed in /etc/locale.gen, it outlives a
# later locale-gen.
has_ru_locale() {
  locale -a 2>/dev/null | grep -ix 'ru_RU\.utf-\?8' >/dev/null
}
if ! has_ru_locale; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Generating the locale ru_RU.UTF-8"
  if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
    if grep -Eq '^[#[:space:]]*ru_RU\.UTF-8[[:space:]]+UTF-8' /etc/locale.gen; then
      "${sudo_cmd[@]}" sed -i -E 's/^[#[:space:]]*(ru_RU\.UTF-8[[:space:]]+UTF-8)/\1/' /etc/locale.gen
    else
      echo 'ru_RU.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo_cmd[@]}" locale-gen
  else
    "${sudo_cmd[@]}" localedef -i ru_RU -c -f UTF-8 -A /usr/share/locale/locale.alias ru_RU.UTF-8
  fi
  has_ru_locale || { echo "The locale ru_RU.UTF-8 could not be generated" >&2; exit 1; }
fi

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

# A warning fails the build.
build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" -DVELMORA_WERROR=ON "$@"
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
