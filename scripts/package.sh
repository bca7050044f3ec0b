#!/usr/bin/env bash
# Installs what is missing, builds and writes the release artefacts into dist/.
# Usage: scripts/package.sh [deb] [windows]   (default: every artefact)
#   deb      dist/kermovanthile_VERSION_amd64.deb, from a Release tree of its
#            own in build-package/ (tests and benchmarks off)
#   windows  the Windows zip and installer, by scripts/package-windows.sh
#            (skipped with a note while that script does not exist)
set -euo pipefail
cd "$(dirname "$0")/.."

package_deb() {
  # dpkg-shlibdeps finds the package's dependencies; CPack needs file to
  # tell which installed files are programs.
  scripts/deps.sh dpkg-dev file
  cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKMV_BUILD_TESTS=OFF -DKMV_BUILD_BENCH=OFF -DKMV_BUILD_APP=ON >/dev/null
  cmake --build build-package -j "$(nproc)"
  rm -f build-package/*.deb
  (cd build-package && cpack -G DEB >/dev/null)
  local debs=(build-package/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package.sh: expected one .deb in build-package/, found: ${debs[*]}" >&2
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
