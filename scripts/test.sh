#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
cd ..
bash scripts/test-windows.sh
# The engine's tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the window's tests run in the main build only), then a short fuzz run.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKMV_SANITIZE=ON \
  -DKMV_BUILD_APP=OFF -DKMV_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$(nproc)"
(cd build-asan && ctest --output-on-failure -j "$(nproc)")
bash fuzz/run.sh 20
