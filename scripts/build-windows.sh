#!/usr/bin/env bash
# Cross-builds the Windows programs into build-windows/ (Release, statically
# linked): kermovanthile-cli.exe and the engine tests kmv_tests.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
# MinGW-w64's posix-thread g++, and googletest's sources to build with it.
scripts/deps.sh g++-mingw-w64-x86-64-posix googletest
kmv_ccache
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "$@" >/dev/null
cmake --build build-windows -j "$(nproc)"
