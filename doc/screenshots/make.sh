#!/usr/bin/env bash
# Makes the pictures of doc/images from the real program: velmora built from
# these sources, started on a demo database on a private Xvfb display of a
# fixed size, driven with xdotool as a user would, each window grabbed with
# ImageMagick's import and made small with pngquant. Run it again when a
# window changes, and look at every picture before committing it.
#
#   doc/screenshots/make.sh [BUILD_DIR]
#
# BUILD_DIR is a configured build of velmora (default: build/run, the one
# scripts/run.sh makes, configured here if it is not there yet); only the
# program and the database maker are built in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build/run"}
"$root/scripts/deps.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
fi
cmake --build "$build" -j "$(nproc)" --target velmora velmora-newdb

# The tutor's own language: dates in the grids and reports as a Russian
# desktop shows them.
if ! locale -a 2>/dev/null | grep -ix 'ru_RU\.utf-\?8' >/dev/null; then
  echo "The locale ru_RU.UTF-8 is missing (scripts/test.sh generates it)" >&2
  exit 1
fi

exec python3 "$root/doc/screenshots/shoot.py" \
  --velmora "$build/src/app/velmora" \
  --newdb "$build/tools/newdb/velmora-newdb" \
  --out "$root/doc/images"
