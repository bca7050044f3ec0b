#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh, into build-windows/)
# and writes into dist/:
#   kermovanthile-VERSION-win64.zip        a folder with kermovanthile.exe,
#                                          kermovanthile-cli.exe, README.txt
#                                          and LICENSE.txt
#   kermovanthile-VERSION-win64-setup.exe  the installer (NSIS)
# With --no-build the programs already in build-windows/ are packed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

build=1
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    *)
      echo "package-windows.sh: unknown argument '$arg' (--no-build)" >&2
      exit 2
      ;;
  esac
done

version=$(kmv_version)
if [ ! -f LICENSE ]; then
  echo "package-windows.sh: LICENSE is missing at the top of the tree" >&2
  exit 1
fi

scripts/deps.sh nsis
if [ "$build" = 1 ]; then
  bash scripts/build-windows.sh
fi
for program in kermovanthile.exe kermovanthile-cli.exe; do
  if [ ! -f "build-windows/$program" ]; then
    echo "package-windows.sh: build-windows/$program is missing" >&2
    exit 1
  fi
done

name="kermovanthile-$version-win64"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/$name"
mkdir -p "$stage" dist
cp build-windows/kermovanthile.exe build-windows/kermovanthile-cli.exe "$stage/"
# Text files with Windows line ends, for Notepad.
sed 's/\r*$/\r/' packaging/windows/README.txt >"$stage/README.txt"
sed 's/\r*$/\r/' LICENSE >"$stage/LICENSE.txt"
# The same bytes for the same files: fixed times, names in order.
touch -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}" "$stage" "$stage"/*

rm -f "dist/$name.zip" "dist/$name-setup.exe"
(cd "$work" && cmake -E tar cf "$OLDPWD/dist/$name.zip" --format=zip --mtime="$(date -u -d "@$(stat -c %Y "$stage")" "+%Y-%m-%d %H:%M:%S UTC")" \
  "$name/kermovanthile.exe" "$name/kermovanthile-cli.exe" "$name/README.txt" "$name/LICENSE.txt")
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$PWD/dist/$name-setup.exe" \
  packaging/windows/kermovanthile.nsi
echo "dist/$name.zip"
echo "dist/$name-setup.exe"
