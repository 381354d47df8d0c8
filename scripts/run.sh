#!/usr/bin/env bash
# Installs what building and running need, builds Zandrel (showing the build's progress, on
# CMAKE_BUILD_PARALLEL_LEVEL cores, else all; the build installs with `cmake --install build`) and
# runs it in the folder of its help file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF -DZANDREL_BENCH=OFF
cmake --build "$root/build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cd "$root"
exec "$root/build/zandrel" "$@"
