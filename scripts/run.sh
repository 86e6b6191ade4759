#!/usr/bin/env bash
# Builds velmora and starts it in a working folder (default: ./work beside the
# sources), making a demo velmora.mdb there first if none is present.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
workdir=${1:-"$root/work"}
"$root/scripts/deps.sh"

cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/run" -j "$(nproc)"

mkdir -p "$workdir"
cd "$workdir"
if [ ! -e velmora.mdb ]; then
  "$root/build/run/tools/newdb/velmora-newdb" velmora.mdb --demo
fi
if [ -x "$root/build/run/src/app/velmora" ]; then
  exec "$root/build/run/src/app/velmora"
fi
echo "Demo database ready in $workdir/velmora.mdb; the program itself is not built yet."
