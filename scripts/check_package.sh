#!/usr/bin/env bash
# Checks the Debian package as a user gets it: its control fields, its exact
# file list with owners and modes, the installed files' contents, the
# command-line program run from the unpacked package on the example log, the
# window starting offscreen, and the man page rendering.
# Usage: scripts/check_package.sh [PACKAGE.deb]
# Without a path it checks dist/kermovanthile_VERSION_amd64.deb, made first by
# scripts/package.sh when missing or older than anything it is made from
# (KMV_PACKAGE_TREE names the tree it is made in, as for scripts/package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

version=$(kmv_version)

fail() {
  echo "check_package.sh: $*" >&2
  exit 1
}

# Every file the package is made from, as the build tree in the current
# folder knows them, one per line: the programs' sources and libraries, the
# headers they included (ninja's deps log), the CMake files and what they read
# (the licence, the man page's source), and the files installed as they are.
# A line "stale" where the tree cannot tell.
package_inputs() {
  local objects
  mapfile -t objects < <(ninja -t inputs kermovanthile kermovanthile-cli | grep '\.o$')
  {
    ninja -t inputs kermovanthile kermovanthile-cli build.ninja
    ninja -t deps "${objects[@]}" | sed -n 's/^    //p; s/.*: deps not found$/stale/p; s/.*(STALE)$/stale/p'
    find . -name cmake_install.cmake -exec sed -n 's/.* FILES "\([^"]*\)".*/\1/p' {} +
  } | sort -u
}

# True when package $1 is missing, or its tree is, or any input is newer than
# it or missing (but for ninja's phony targets, which need not be files).
package_stale() {
  local deb=$1 tree
  tree=$(kmv_package_tree)
  [ -f "$deb" ] && [ -f "$tree/build.ninja" ] || return 0
  deb=$(realpath "$deb")
  local made_by=$PWD/scripts/package.sh
  (
    cd "$tree"
    declare -A phony
    while IFS= read -r target; do
      phony[$target]=1
    done < <(ninja -t targets all | sed -n 's/: phony$//p')
    mapfile -t inputs < <(package_inputs)
    for input in "${inputs[@]}" "$made_by"; do
      [ "$input" != stale ] || exit 0
      if [ -e "$input" ]; then
        [ ! "$input" -nt "$deb" ] || exit 0
      else
        [ -n "${phony[$input]:-}" ] || exit 0
      fi
    done
    exit 1
  )
}

if [ $# -ge 1 ]; then
  deb=$1
  [ -f "$deb" ] || fail "no package at $deb"
else
  deb=dist/kermovanthile_${version}_amd64.deb
  if package_stale "$deb"; then
    echo "check_package.sh: making $deb"
    bash scripts/package.sh deb >/dev/null
  fi
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

# Control fields.
dpkg-deb -f "$deb" >"$scratch/control"
field() { sed -n "s/^$1: //p" "$scratch/control"; }
[ "$(field Package)" = kermovanthile ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = hamradio ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ |].*//' | grep -qxF "$library" || fail "Depends lacks $library: $depends"
done

# Exactly these files, each folder on their way, owned by root, with sane modes.
files=(
  "-rwxr-xr-x usr/bin/kermovanthile"
  "-rwxr-xr-x usr/bin/kermovanthile-cli"
  "-rw-r--r-- usr/share/applications/kermovanthile.desktop"
  "-rw-r--r-- usr/share/doc/kermovanthile/copyright"
  "-rw-r--r-- usr/share/icons/hicolor/32x32/apps/kermovanthile.png"
  "-rw-r--r-- usr/share/icons/hicolor/scalable/apps/kermovanthile.svg"
  "-rw-r--r-- usr/share/man/man1/kermovanthile-cli.1.gz"
)
{
  for entry in "${files[@]}"; do
    echo "${entry% *} root/root ./${entry#* }"
    dir=${entry#* }
    while [[ $dir == */* ]]; do
      dir=${dir%/*}
      echo "drwxr-xr-x root/root ./$dir/"
    done
  done
} | sort -u -k3 >"$scratch/expected"
# A "./" entry for the root itself, as dpkg-deb -b writes, is fine.
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | grep -vx 'drwxr-xr-x root/root \./' |
  sort -k3 >"$scratch/actual"
diff -u "$scratch/expected" "$scratch/actual" || fail "file list, owners or modes differ (- expected, + found)"

dpkg-deb -x "$deb" "$root"

# Installed files with their sources.
cmp app/kermovanthile.desktop "$root/usr/share/applications/kermovanthile.desktop"
cmp app/kermovanthile.png "$root/usr/share/icons/hicolor/32x32/apps/kermovanthile.png"
cmp app/kermovanthile.svg "$root/usr/share/icons/hicolor/scalable/apps/kermovanthile.svg"
copyright=$root/usr/share/doc/kermovanthile/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright file is not in the machine-readable format"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" "$copyright" ||
  fail "copyright file lacks the holder of LICENSE"
# The licence text back from its continuation lines must be LICENSE's own.
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$scratch/licence"
sed -n '/^Permission is hereby granted/,$p' LICENSE | diff -u - "$scratch/licence" ||
  fail "the copyright file's licence text differs from LICENSE"

if command -v readelf >/dev/null; then
  for program in kermovanthile kermovanthile-cli; do
    if readelf -S "$root/usr/bin/$program" | grep -q '\.symtab'; then
      fail "usr/bin/$program is not stripped"
    fi
  done
else
  echo "check_package.sh: no readelf, stripping not checked"
fi

# The command-line program from the package on the example log.
cli=$root/usr/bin/kermovanthile-cli
[ "$("$cli" --version)" = "kermovanthile-cli $version" ] || fail "--version says '$("$cli" --version)'"
work=$scratch/work
mkdir "$work"
cp examples/contest.adi "$work/"
status=0
"$cli" --quiet "$work/contest.adi" >"$scratch/summary" 2>"$scratch/errors" || status=$?
[ "$status" -eq 0 ] || fail "kermovanthile-cli exited with $status: $(cat "$scratch/errors")"
[ ! -s "$scratch/errors" ] || fail "kermovanthile-cli wrote to standard error: $(cat "$scratch/errors")"
diff -u - "$scratch/summary" <<SUMMARY || fail "unexpected summary"
1 duplicates were found.
DUPE QSOs are saved in $work/contest_dupe.adi file.
Valid QSOs are saved in $work/contest_new.adi file.
SUMMARY
cmp examples/contest.adi "$work/contest.adi" || fail "the log was changed"
# The outputs' lines end in CR LF; the expected texts below are written with LF.
crlf() { sed 's/$/\r/'; }
crlf >"$scratch/new" <<'EXPECTED'
New log without duplicates
<PROGRAMID:24>Kermovanthile Velmorasti
<EOH>
<CALL:5>G4XYZ <QSO_DATE:8>20240315 <TIME_ON:6>120130 <BAND:3>20M <MODE:3>SSB <EOR>
<CALL:5>JA1AA <QSO_DATE:8>20240315 <TIME_ON:6>121500 <BAND:3>40M <MODE:2>CW <EOR>
<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120000 <BAND:3>20M <MODE:3>SSB <EOR>
<CALL:4>dl1a <QSO_DATE:8>20240315 <TIME_ON:4>1300 <BAND:3>20m <MODE:3>ssb <EOR>
EXPECTED
crlf >"$scratch/dupe" <<'EXPECTED'
File with duplicates
The first line is the first QSO, second line is a DUPE QSO.
The first line is saved in main adi file, too (xxx_new.adi).
<PROGRAMID:24>Kermovanthile Velmorasti
<EOH>
QSO1 <CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120000 <BAND:3>20M <MODE:3>SSB <EOR>
DUPE <CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120020 <BAND:3>20M <MODE:3>SSB <EOR>
EXPECTED
crlf >"$scratch/synced" <<'EXPECTED'
File with duplicates only
The time of each DUPE QSO is set to time of the first QSO to synchronize QSLs' statuses in logbook.
<PROGRAMID:24>Kermovanthile Velmorasti
<EOH>
<TIME_ON:6>120000 <CALL:4>DL1A <QSO_DATE:8>20240315 :6>120020 <BAND:3>20M <MODE:3>SSB <EOR>
EXPECTED
cmp "$scratch/new" "$work/contest_new.adi"
cmp "$scratch/dupe" "$work/contest_dupe.adi"
cmp "$scratch/synced" "$work/contest_dupe_with_change_time.adi"
left=$(cd "$work" && ls)
[ "$left" = "$(printf '%s\n' contest.adi contest_dupe.adi contest_dupe_with_change_time.adi contest_new.adi)" ] ||
  fail "files left in the log's folder: $left"

# The window from the package starts and keeps running (timeout ends it: 124).
status=0
QT_QPA_PLATFORM=offscreen timeout 2 "$root/usr/bin/kermovanthile" >/dev/null 2>"$scratch/errors" || status=$?
[ "$status" -eq 124 ] || fail "the window ended with $status: $(cat "$scratch/errors")"

# The man page renders without warnings.
page=$root/usr/share/man/man1/kermovanthile-cli.1.gz
gzip -t "$page"
if command -v man >/dev/null; then
  LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" >"$scratch/page" 2>"$scratch/errors"
elif command -v groff >/dev/null; then
  gzip -dc "$page" | groff -man -Tutf8 -ww >"$scratch/page" 2>"$scratch/errors"
else
  echo "check_package.sh: neither man nor groff here, the man page's rendering not checked"
  cp /dev/null "$scratch/errors"
  gzip -dc "$page" >"$scratch/page"
fi
[ ! -s "$scratch/errors" ] || fail "the man page renders with warnings: $(cat "$scratch/errors")"
for heading in NAME SYNOPSIS OPTIONS "EXIT STATUS"; do
  grep -q "^$heading" "$scratch/page" || grep -q "^\.SH \"*$heading" "$scratch/page" ||
    fail "the man page has no $heading section"
done
grep -q "kermovanthile $version" "$scratch/page" || fail "the man page does not give version $version"

echo "check_package.sh: $deb is sound"
