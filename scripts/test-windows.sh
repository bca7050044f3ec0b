#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and tests them under
# Wine, in a throw-away Wine prefix:
#  1. the engine's tests (kmv_tests.exe), the differential test included;
#  2. parity: kermovanthile-cli.exe gives the same files, bytes, summary and
#     exit code as the Linux build's kermovanthile-cli on every sample log
#     (when ../shared/samples is there) and on generated logs of every
#     layout, with a 60 s window and with no limit.
# The Linux programs are taken from build/ (built there when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
repo=$(pwd)
samples=$(kmv_samples)

# Wine runs the Windows programs; tmux lends one of them a console to type on.
scripts/deps.sh wine tmux
scripts/build-windows.sh
if [ ! -x build/kermovanthile-cli ] || [ ! -x build/kmv_gen_log ]; then
  kmv_ccache
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j "$(nproc)" --target kermovanthile-cli kmv_gen_log
fi

work=$(mktemp -d)
cleanup() {
  kmv_wine_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
kmv_wine_prefix "$work/wineprefix"
start=$SECONDS

echo "== Engine tests under Wine"
# File calls under Wine are many times slower than native ones: the
# differential test takes a tenth of its random logs here (all of them run in
# the Linux build), and every sample log.
KMV_DIFFERENTIAL_SEEDS=${KMV_DIFFERENTIAL_SEEDS:-300} wine build-windows/kmv_tests.exe --gtest_brief=1

echo "== Parity of the Windows command-line program with the Linux one"
linux_cli=$repo/build/kermovanthile-cli
windows_cli=$repo/build-windows/kermovanthile-cli.exe
failures=0
runs=0

# The same path as Windows shows it: drive Z: is the Unix root.
windows_path() { kmv_windows_path "$1"; }

# parity NAME LOGFILE [OPTIONS...]: runs both programs on copies of LOGFILE,
# each in a folder of its own, and compares exit codes, standard output (the
# folder written as DIR/) and every file left in the folders.
parity() {
  local name=$1 log=$2
  shift 2
  local case_dir=$work/case
  rm -rf "$case_dir"
  mkdir -p "$case_dir/linux" "$case_dir/windows"
  local file="log ü.adi"  # a name that needs more than one code page
  cp "$log" "$case_dir/linux/$file"
  cp "$log" "$case_dir/windows/$file"
  local linux_out windows_out linux_rc=0 windows_rc=0
  linux_out=$("$linux_cli" --quiet "$@" "$case_dir/linux/$file" 2>/dev/null) || linux_rc=$?
  windows_out=$(wine "$windows_cli" --quiet "$@" "$(windows_path "$case_dir/windows")\\$file" \
    2>/dev/null) || windows_rc=$?
  linux_out=${linux_out//"$case_dir/linux/"/DIR/}
  windows_out=${windows_out//"$(windows_path "$case_dir/windows")\\"/DIR/}
  runs=$((runs + 1))
  local why=""
  [ "$linux_rc" = "$windows_rc" ] || why+=" exit $linux_rc/$windows_rc"
  [ "$linux_out" = "$windows_out" ] || why+=" summary"
  diff -r "$case_dir/linux" "$case_dir/windows" >/dev/null || why+=" files"
  if [ -n "$why" ]; then
    echo "DIFFERS: $name $*:$why"
    failures=$((failures + 1))
  fi
}

if [ -n "$samples" ]; then
  for log in "$samples"/*.adi; do
    parity "$(basename "$log")" "$log"
    parity "$(basename "$log")" "$log" --no-limit
  done
fi

gen=$work/generated
mkdir -p "$gen"
generated=()
for layout in record field wrapped; do
  for eol in crlf lf cr; do
    build/kmv_gen_log --records 3000 --seed 7 --dupes 10 --layout "$layout" --eol "$eol" \
      --tag-case mixed "$gen/$layout-$eol.adi" >/dev/null 2>&1
    generated+=("$gen/$layout-$eol.adi")
  done
done
build/kmv_gen_log --records 3000 --seed 8 --tag-case lower "$gen/lower.adi" >/dev/null 2>&1
generated+=("$gen/lower.adi")
for kind in one-call one-call-bad-band all-repeat own-mode; do
  build/kmv_gen_log --records 2000 --seed 9 --case "$kind" "$gen/$kind.adi" >/dev/null 2>&1
  generated+=("$gen/$kind.adi")
done
for log in "${generated[@]}"; do
  parity "$(basename "$log")" "$log" --seconds 60
  parity "$(basename "$log")" "$log" --no-limit
done

# The match options, on a log whose QSOs hold confirmation statuses.
build/kmv_gen_log --records 3000 --seed 10 --dupes 40 --fields confirmed "$gen/confirmed.adi" \
  >/dev/null 2>&1
parity "confirmed.adi" "$gen/confirmed.adi" --keep-confirmations
parity "confirmed.adi" "$gen/confirmed.adi" --mark --keep-confirmations --mode family \
  --also station,satellite
# (--json is left out: the log's path in it is escaped, which the comparison cannot stand in for)
parity "confirmed.adi" "$gen/confirmed.adi" --mode submode --keep-confirmations --preview

# The command line's own answers: usage errors and a log that is not there.
printf 'header\r\n<EOH>\r\n' >"$gen/header-only.adi"
parity "header-only.adi" "$gen/header-only.adi" --seconds 0
parity "usage" "$gen/header-only.adi" --seconds 90001
parity "usage" "$gen/header-only.adi" --frobnicate

echo "$runs parity runs, $failures differing; $((SECONDS - start)) s under Wine"

# A link at one of the run's names (Unix links: Wine shows them to Windows
# programs) to a file, a full folder, an empty folder or nothing, elsewhere:
# the target stays as it was, byte for byte, and nothing appears where a
# dangling link points. The run either completes, its files as a plain run's
# in place of the link, or refuses with a message naming the link and leaves
# the link and the log as they were.
echo "== Links at the run's names"
links=$work/links
mkdir -p "$links/plain"
build/kmv_gen_log --records 300 --seed 5 --dupes 20 "$links/log.adi" >/dev/null 2>&1
cp "$links/log.adi" "$links/plain/log.adi"
(cd "$links/plain" && wine "$windows_cli" --quiet log.adi >/dev/null 2>&1) || true
link_case() {
  local name=$1 kind=$2 target
  case $kind in
    file) target=../elsewhere/important.adi ;;
    full) target=../elsewhere/full ;;
    empty) target=../elsewhere/empty ;;
    dangling) target=../elsewhere/nothing ;;
  esac
  local case_dir=$links/case
  rm -rf "$case_dir"
  mkdir -p "$case_dir/run" "$case_dir/elsewhere/full/inner" "$case_dir/elsewhere/empty"
  printf 'precious\r\n' >"$case_dir/elsewhere/important.adi"
  printf 'inside\r\n' >"$case_dir/elsewhere/full/inner/a.adi"
  printf 'beside\r\n' >"$case_dir/elsewhere/full/b.adi"
  cp -a "$case_dir/elsewhere" "$case_dir/pristine"
  cp "$links/log.adi" "$case_dir/run/log.adi"
  ln -s "$target" "$case_dir/run/$name"
  local rc=0
  (cd "$case_dir/run" && wine "$windows_cli" --quiet log.adi >"$case_dir/out" 2>"$case_dir/err") ||
    rc=$?
  local why=""
  diff -r --no-dereference "$case_dir/pristine" "$case_dir/elsewhere" >/dev/null ||
    why+=" target touched"
  if [ "$rc" = 0 ]; then
    [ -z "$(find "$case_dir/run" -type l)" ] || why+=" link left"
    diff -r --no-dereference "$links/plain" "$case_dir/run" >/dev/null || why+=" outputs"
  else
    grep -qF "$name" "$case_dir/err" || why+=" message: $(head -c 200 "$case_dir/err")"
    [ "$(readlink "$case_dir/run/$name")" = "$target" ] || why+=" link changed"
    [ -z "$(find "$case_dir/run" -name '~*')" ] || why+=" temporary file left"
    cmp -s "$links/log.adi" "$case_dir/run/log.adi" || why+=" log changed"
  fi
  if [ -n "$why" ]; then
    echo "DIFFERS: a link to $kind at $name (exit $rc):$why"
    failures=$((failures + 1))
  fi
}
for name in log_new.adi log_dupe.adi log_dupe_with_change_time.adi temp.zvk temp1.zvk; do
  for kind in file full empty dangling; do
    link_case "$name" "$kind"
  done
done

# Ctrl-C typed on the program's console (tmux lends it a terminal) during the
# record assembly: a confirmed stop, exit 130, the work file left, no summary.
echo "== Ctrl-C on the console"
stop_dir=$work/stop
mkdir -p "$stop_dir"
build/kmv_gen_log --records 1000000 "$stop_dir/big.adi" >/dev/null 2>&1
tmux -L kmv-stop new-session -d -x 120 -y 10 \
  "cd '$stop_dir' && wine '$windows_cli' big.adi >'$stop_dir/out'; echo \$? >'$stop_dir/rc'"
for _ in $(seq 600); do [ -e "$stop_dir/temp.zvk" ] && break; sleep 0.1; done
tmux -L kmv-stop send-keys C-c
for _ in $(seq 600); do [ -e "$stop_dir/rc" ] && break; sleep 0.1; done
tmux -L kmv-stop kill-server 2>/dev/null || true
stop_rc=$(cat "$stop_dir/rc" 2>/dev/null || echo none)
if [ "$stop_rc" != 130 ] || [ ! -e "$stop_dir/temp.zvk" ] || [ -s "$stop_dir/out" ]; then
  echo "DIFFERS: Ctrl-C gave exit $stop_rc, temp.zvk $([ -e "$stop_dir/temp.zvk" ] && echo kept || echo gone)"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
