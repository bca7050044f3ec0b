#!/usr/bin/env bash
# Configures and builds into build/ (binaries: build/kermovanthile, build/kermovanthile-cli).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
kmv_ccache
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build -j "$(nproc)"
