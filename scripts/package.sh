#!/usr/bin/env bash
# Installs what is missing, builds and writes the release artefacts into dist/.
# Usage: scripts/package.sh [deb] [windows]   (default: every artefact)
#   deb      dist/kermovanthile_VERSION_amd64.deb, from a Release tree of its
#            own in build-package/ (tests and benchmarks off); with
#            KMV_PACKAGE_TREE=DIR from DIR instead, a Release tree already
#            configured (the test command packs build/, which it has built)
#   windows  the Windows zip and installer, by scripts/package-windows.sh
#            (skipped with a note while that script does not exist)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

package_deb() {
  # dpkg-shlibdeps finds the package's dependencies; CPack needs file to
  # tell which installed files are programs.
  scripts/deps.sh dpkg-dev file
  local tree
  tree=$(kmv_package_tree)
  if [ "$tree" = build-package ]; then
    kmv_ccache
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DKMV_BUILD_TESTS=OFF -DKMV_BUILD_BENCH=OFF -DKMV_BUILD_APP=ON >/dev/null
  else
    # The package's programs must be the ones a Release tree with the window
    # builds; tests and benchmarks in it install nothing.
    local cache=$tree/CMakeCache.txt
    if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$cache" 2>/dev/null ||
      ! grep -qx 'KMV_BUILD_APP:BOOL=ON' "$cache"; then
      echo "package.sh: $tree is not a configured Release tree with the window" >&2
      exit 1
    fi
  fi
  cmake --build "$tree" -j "$(nproc)"
  rm -f "$tree"/*.deb
  (cd "$tree" && cpack -G DEB >/dev/null)
  local debs=("$tree"/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package.sh: expected one .deb in $tree/, found: ${debs[*]}" >&2
    exit 1
  fi
  mkdir -p dist
  cp "${debs[0]}" dist/
  echo "dist/$(basename "${debs[0]}")"
}

package_windows() {
  if [ -f scripts/package-windows.sh ]; then
    bash scripts/package-windows.sh
  else
    echo "package.sh: no scripts/package-windows.sh here, so no Windows artefacts" >&2
  fi
}

steps=("$@")
if [ ${#steps[@]} -eq 0 ]; then
  steps=(deb windows)
fi
for step in "${steps[@]}"; do
  case "$step" in
    deb) package_deb ;;
    windows) package_windows ;;
    *)
      echo "package.sh: unknown artefact '$step' (deb or windows)" >&2
      exit 2
      ;;
  esac
done
