#!/usr/bin/env bash
# Installs what is missing, builds Zandrel and runs it in the folder of its help file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF -DZANDREL_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target zandrel zandrel-command >/dev/null
cd "$root"
exec "$root/build/zandrel" "$@"
