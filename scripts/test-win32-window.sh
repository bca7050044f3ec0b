#!/usr/bin/env bash
# Uses the Windows programs under Wine as a person would, on a virtual X
# display, each part in a throw-away Wine prefix:
#   window     kermovanthile.exe: its caption and client size, Start without a
#              path, Browse cancelled and Browse with a choice, a typed path, Start, the "Information" box and the three
#              files (byte for byte as the Linux command-line program writes
#              them), Break answered No (the run goes on to the same files)
#              and Yes (the run stops, its work files stay) on a large log;
#              the seconds field (letters refused, a value pulled into range,
#              the arrow keys) and "No limit", each against the command-line program given
#              the same setting; closing it during a run; its size on a
#              display scaled to 150 %
#   installer  the setup program: silent install, the installed files, the
#              shortcut and the uninstall entry; the silent uninstall leaves
#              nothing behind
# Usage: scripts/test-win32-window.sh [window] [installer]   (default: both)
# Needs build-windows/kermovanthile.exe (scripts/build-windows.sh), a Linux
# build in build/ (kermovanthile-cli, kmv_gen_log) and, for the installer,
# dist/kermovanthile-VERSION-win64-setup.exe (scripts/package-windows.sh).
# Screenshots go to build-windows/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

win_build=${KMV_WIN_BUILD:-$root/build-windows}
linux_build=${KMV_LINUX_BUILD:-$root/build}
shots=$win_build/screenshots
version=$(sed -n 's/^project(kermovanthile VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# A log big enough that a search under Wine lasts a few seconds.
big_records=${KMV_BIG_RECORDS:-400000}

parts=("$@")
if [ ${#parts[@]} -eq 0 ]; then
  parts=(window installer)
fi

scripts/deps.sh wine xvfb xdotool x11-utils imagemagick openbox

work=$(mktemp -d)
pids=()
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
  fi
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }
seconds_since() { echo $(($(date +%s) - $1)); }

new_prefix() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
  fi
  export WINEPREFIX="$work/prefix-$1"
  wineboot -i >/dev/null 2>&1
  wineserver -w
}

# --- the virtual display, with a window manager so that windows have frames
# and take the focus as on a desktop.
start_display() {
  mkdir -p "$shots"
  rm -f "$shots"/*.png
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(cat "$work/display")"
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

shot() { import -window root "$shots/$1.png"; }

# The id of the visible window whose title matches $1, waiting up to $2 seconds.
wait_window() {
  local deadline=$(($(date +%s) + $2)) id
  while [ "$(date +%s)" -le "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

wait_gone() {
  local deadline=$(($(date +%s) + $2))
  while [ "$(date +%s)" -le "$deadline" ]; do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}

# Answers a message box: its title, then the keys to press.
answer_box() {
  local title=$1 name=$2 box
  shift 2
  if ! box=$(wait_window "^$title\$" 120); then
    fail "no \"$title\" box ($name)"
    shot "$name-missing"
    return 1
  fi
  sleep 0.5
  shot "$name"
  # Keys reach the box once it has the focus; a box that opens while the
  # window manager is busy may not have it yet.
  for _ in 1 2 3 4 5; do
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key "$@"
    wait_gone "^$title\$" 4 && return 0
  done
  fail "the \"$title\" box stayed open ($name)"
}

# Window coordinates (client area, 96 pixels per inch) of the controls used.
click() {
  xdotool mousemove --window "$form" "$1" "$2" click 1
  sleep 0.3
}
click_path() { click 160 34; }
click_start() { click 357 80; }
click_break() { click 277 80; }
click_browse() { click 357 36; }

type_path() {
  click_path
  xdotool key --window "$form" ctrl+a BackSpace
  xdotool type --delay 10 "$1"
  sleep 0.3
}

# Z:\... for a Unix path: the path a user of the Windows program would type.
windows_path() { echo "Z:${1//\//\\}"; }

# The Linux command-line program's files for a copy of log $1 in folder $2.
expected_files() {
  mkdir -p "$2"
  cp "$1" "$2/"
  "$linux_build/kermovanthile-cli" --quiet "$2/$(basename "$1")" >/dev/null
}

# Compares the files a window run left in folder $1 with those in $2.
same_files() {
  local log=$3 stem=${3%.adi} f
  for f in "${stem}_new.adi" "${stem}_dupe.adi" "${stem}_dupe_with_change_time.adi"; do
    if ! cmp -s "$1/$f" "$2/$f"; then
      fail "$f differs from the Linux program's ($4)"
    fi
  done
  if ! cmp -s "$1/$log" "$2/$log"; then
    fail "the log $log changed ($4)"
  fi
  for f in temp.zvk temp1.zvk; do
    [ ! -e "$1/$f" ] || fail "the work file $f is left after a completed run ($4)"
  done
}

test_window() {
  local exe=$win_build/kermovanthile.exe begun dialog
  [ -f "$exe" ] || {
    fail "$exe is missing"
    return
  }
  for tool in kermovanthile-cli kmv_gen_log; do
    [ -x "$linux_build/$tool" ] || {
      fail "$linux_build/$tool is missing (a Linux build with the benchmark tools)"
      return
    }
  done

  begun=$(date +%s)
  step "window: a fresh Wine prefix and display"
  new_prefix window
  start_display
  echo "   ready in $(seconds_since "$begun") s"

  local small=$work/small big=$work/big stopped=$work/stopped
  mkdir -p "$small" "$big" "$stopped"
  cp examples/contest.adi "$small/"
  "$linux_build/kmv_gen_log" --records "$big_records" --seed 7 "$big/big.adi" >/dev/null
  cp "$big/big.adi" "$stopped/"
  expected_files "$small/contest.adi" "$work/expected-small"
  expected_files "$big/big.adi" "$work/expected-big"
  "$linux_build/kmv_gen_log" --records 20000 --seed 3 "$work/mid.adi" >/dev/null
  mkdir -p "$work/expected-mid"
  cp "$work/mid.adi" "$work/expected-mid/"

  step "window: opens with its caption and client size"
  (cd "$work" && exec wine "$exe" >/dev/null 2>&1) &
  pids+=($!)
  form=$(wait_window '^Kermovanthile' 120) || {
    fail "the window did not open"
    shot window-missing
    return
  }
  sleep 1
  shot window-start
  local caption expected_caption
  caption=$(xdotool getwindowname "$form")
  expected_caption="Kermovanthile$(printf '%64s' '')Velmorasti"
  [ "$caption" = "$expected_caption" ] || fail "caption is '$caption'"
  # Wine's X window is the client area; the window manager draws the frame.
  local size
  size=$(xwininfo -id "$form" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
  [ "$size" = "417x140" ] || fail "client area is $size, not 417x140"

  step "window: Start without a path"
  click_start
  answer_box Error no-source Return

  step "window: Browse cancelled before any choice empties the path box"
  type_path "$(windows_path "$small/contest.adi")"
  click_browse
  answer_box Open browse-cancel Escape
  click_start
  answer_box Error browse-cancel-start Return

  step "window: a file chosen with Browse"
  mkdir -p "$work/browsed"
  cp "$small/contest.adi" "$work/browsed/"
  click_browse
  if dialog=$(wait_window '^Open$' 60); then
    sleep 1
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    xdotool type --delay 10 "$(windows_path "$work/browsed/contest.adi")"
    shot browse-chosen
    xdotool key Return
    wait_gone '^Open$' 10 || fail "the file dialog stayed open"
    click_start
    answer_box Information summary-browsed Return
    same_files "$work/browsed" "$work/expected-small" contest.adi "Browse"
  else
    fail "Browse showed no file dialog"
  fi

  step "window: a typed path, Start, the summary"
  type_path "$(windows_path "$small/contest.adi")"
  shot typed-path
  click_start
  answer_box Information summary Return
  same_files "$small" "$work/expected-small" contest.adi "typed path"

  step "window: Break, No, on a log of $big_records records"
  type_path "$(windows_path "$big/big.adi")"
  begun=$(date +%s)
  click_start
  if press_break_until_asked big-break-no; then
    answer_box Confirmation confirm-no n
    shot running-after-no
    answer_box Information summary-after-no Return
    echo "   the run took $(seconds_since "$begun") s"
    same_files "$big" "$work/expected-big" big.adi "Break, No"
  fi

  step "window: Break, Yes"
  type_path "$(windows_path "$stopped/big.adi")"
  click_start
  if press_break_until_asked big-break-yes; then
    answer_box Confirmation confirm-yes y
    sleep 2
    shot stopped
    if xdotool search --onlyvisible --name '^Information$' >/dev/null 2>&1; then
      fail "a stopped run showed the summary"
    fi
    [ -e "$stopped/temp.zvk" ] || fail "a stopped run removed its record file"
    cmp -s "$stopped/big.adi" "$big/big.adi" || fail "the log changed in a stopped run"
  fi

  # The time window as set in the window, against the command-line program
  # given the same setting: a letter typed into the seconds field is refused,
  # 100000 is pulled to 90000 when Start takes the focus, the down arrow
  # stops at 0.
  local setting name typed keys option
  for setting in "seconds:1x00000::--seconds 90000" "arrows:2:Down Down Down:--seconds 0" \
    "no-limit:::--no-limit"; do
    IFS=: read -r name typed keys option <<<"$setting"
    step "window: time window $name"
    mkdir -p "$work/$name"
    cp "$work/mid.adi" "$work/$name/"
    # shellcheck disable=SC2086
    (cd "$work/expected-mid" && rm -f mid_* && "$linux_build/kermovanthile-cli" --quiet $option mid.adi >/dev/null)
    type_path "$(windows_path "$work/$name/mid.adi")"
    if [ "$name" = no-limit ]; then
      click 100 96
    else
      click 190 69
      xdotool key --window "$form" ctrl+a BackSpace
      xdotool type --delay 10 "$typed"
      # shellcheck disable=SC2086
      [ -z "$keys" ] || xdotool key --delay 50 $keys
    fi
    shot "time-window-$name"
    click_start
    answer_box Information "summary-$name" Return
    same_files "$work/$name" "$work/expected-mid" mid.adi "time window $name"
  done

  step "window: closed during a run, it closes once the run has ended"
  mkdir -p "$work/closed"
  cp "$big/big.adi" "$work/closed/"
  type_path "$(windows_path "$work/closed/big.adi")"
  click_start
  xdotool windowactivate --sync "$form" 2>/dev/null || true
  xdotool key alt+F4
  sleep 1
  xdotool search --onlyvisible --name '^Kermovanthile' >/dev/null 2>&1 ||
    fail "the window closed in the middle of a run"
  answer_box Information summary-closing Return
  wait_gone '^Kermovanthile' 20 || fail "the window stayed open after the run it was closed in"
  # "No limit" is still selected from the step before.
  mkdir -p "$work/expected-closed"
  cp "$big/big.adi" "$work/expected-closed/"
  "$linux_build/kermovanthile-cli" --quiet --no-limit "$work/expected-closed/big.adi" >/dev/null
  same_files "$work/closed" "$work/expected-closed" big.adi "closed during the run"

  step "window: on a display scaled to 150 %"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  wineserver -w
  (cd "$work" && exec wine "$exe" >/dev/null 2>&1) &
  pids+=($!)
  if form=$(wait_window '^Kermovanthile' 120); then
    sleep 1
    shot window-scaled
    size=$(xwininfo -id "$form" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
    # 417 x 140 at 96 pixels per inch, rounded.
    [ "$size" = "626x210" ] || fail "client area at 144 pixels per inch is $size, not 626x210"
    close_form || fail "the scaled window did not close"
  else
    fail "the window did not open on the scaled display"
  fi
  echo "   screenshots: $shots"
}

# Alt+F4, as a user closes a window.
close_form() {
  for _ in 1 2 3 4 5; do
    xdotool windowactivate --sync "$form" 2>/dev/null || true
    xdotool key alt+F4
    wait_gone '^Kermovanthile' 4 && return 0
  done
  return 1
}

# Clicks Break until the confirmation box shows; false when the run ended first.
press_break_until_asked() {
  local deadline=$(($(date +%s) + 120))
  while [ "$(date +%s)" -le "$deadline" ]; do
    if xdotool search --onlyvisible --name '^Confirmation$' >/dev/null 2>&1; then
      return 0
    fi
    if xdotool search --onlyvisible --name '^Information$' >/dev/null 2>&1; then
      fail "the run ended before Break was seen ($1): make the log bigger"
      shot "$1-too-late"
      xdotool key Return
      return 1
    fi
    click_break
  done
  fail "Break brought no confirmation box ($1)"
  shot "$1-no-box"
  return 1
}

test_installer() {
  local setup=$root/dist/kermovanthile-$version-win64-setup.exe begun
  [ -f "$setup" ] || {
    fail "$setup is missing (scripts/package-windows.sh)"
    return
  }
  begun=$(date +%s)
  step "installer: a fresh Wine prefix"
  new_prefix installer
  local dir="$WINEPREFIX/drive_c/Program Files/Kermovanthile"
  local link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kermovanthile.lnk"
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kermovanthile'

  step "installer: silent install"
  wine "$setup" /S
  wineserver -w
  local f
  for f in kermovanthile.exe kermovanthile-cli.exe README.txt LICENSE.txt uninstall.exe; do
    [ -f "$dir/$f" ] || fail "not installed: $f"
  done
  for f in kermovanthile.exe kermovanthile-cli.exe; do
    cmp -s "$dir/$f" "$win_build/$f" || fail "installed $f is not the one built"
  done
  [ -f "$link" ] || fail "no Start-menu shortcut"
  local entry
  entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
  check_value() {
    grep -qE "^ +$1 +REG_SZ +$(printf '%s' "$2" | sed 's/[][\.*^$]/\\&/g')\$" <<<"$entry" ||
      fail "uninstall entry: $1 is not '$2'"
  }
  check_value DisplayName "Kermovanthile"
  check_value DisplayVersion "$version"
  check_value Publisher "The Kermovanthile developers"
  check_value UninstallString '"C:\Program Files\Kermovanthile\uninstall.exe"'
  check_value QuietUninstallString '"C:\Program Files\Kermovanthile\uninstall.exe" /S'
  local said
  said=$(wine "$dir/kermovanthile-cli.exe" --version 2>/dev/null | tr -d '\r' || true)
  grep -q "$version" <<<"$said" || fail "the installed kermovanthile-cli.exe --version says '$said'"

  step "installer: silent uninstall, as Apps & features runs it"
  # The uninstaller runs on from a copy of itself; wineserver -w waits for it.
  wine "C:\\Program Files\\Kermovanthile\\uninstall.exe" /S
  wineserver -w
  [ ! -e "$dir" ] || fail "left after uninstalling: $(ls -A "$dir" | tr '\n' ' ')"
  [ ! -e "$link" ] || fail "the Start-menu shortcut is left after uninstalling"
  if wine reg query "$key" >/dev/null 2>&1; then
    fail "the uninstall entry is left after uninstalling"
  fi
  echo "   installer checks took $(seconds_since "$begun") s"
}

started=$(date +%s)
for part in "${parts[@]}"; do
  case "$part" in
    window) test_window ;;
    installer) test_installer ;;
    *)
      echo "test-win32-window.sh: unknown part '$part' (window or installer)" >&2
      exit 2
      ;;
  esac
done
echo "took $(seconds_since "$started") s"
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
