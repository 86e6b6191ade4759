#!/usr/bin/env bash
# Builds velmora and starts it in a working folder (default: ./work beside the
# sources), making a demo velmora.mdb there first if none is present.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
workdir=${1:-"$root/work"}
"$root/scripts/deps.sh"

# Only the program and the database maker: no tests, no benchmarks.
cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
cmake --build "$root/build/run" -j "$(nproc)" --target velmora velmora-newdb

mkdir -p "$workdir"
cd "$workdir"
if [ ! -e velmora.mdb ]; then
  "$root/build/run/tools/newdb/velmora-newdb" velmora.mdb --demo
fi
exec "$root/build/run/src/app/velmora"
