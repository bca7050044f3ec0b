#!/usr/bin/env bash
# Uses the Windows programs under Wine as a person would, on a virtual X
# display, each part in a throw-away Wine prefix:
#   window     kermovanthile.exe, one function per scenario (window_*): its
#              caption and client size, Start without a path, Browse
#              cancelled and Browse with a choice, a typed path, Start, the
#              "Information" box and the three files (byte for byte as the
#              Linux command-line program writes them), Break answered No (the
#              run goes on to the same files) and Yes (the run stops, its work
#              files stay) on a large log; the seconds field (letters refused,
#              a value pulled into range, the arrow keys, letters pasted by
#              every route) and "No limit", each against the command-line
#              program given the same setting; "Preview and report..." from
#              a right click on the window and on the path box, Shift+F10,
#              the Menu key and the system menu (the report written beside
#              the log and handed to the browser, a fake xdg-open), disabled
#              during a run, Break answered Yes during a preview (the folder
#              held meanwhile, nothing left); "Match options..." from the
#              same menus: the dialog opens on the options held, set by keys
#              and OK they name themselves on the status line and in the
#              summary and the run's files are the command-line program's
#              given the same options, Escape changes nothing, Defaults and
#              OK bring the status line back, disabled during a run;
#              closing it during a run; its size (and the dialog's) on a
#              display scaled to 150 %; the task bar naming the
#              title alone, minimise and restore; the first radio button's
#              focus mark; a summary box with a long path within the screen
#   installer  the setup program: silent install, the installed files, the
#              shortcut and the uninstall entry; the silent uninstall leaves
#              nothing behind
# Usage: scripts/test-win32-window.sh [window] [installer]   (default: both)
# Needs build-windows/kermovanthile.exe, kermovanthile-cli.exe and
# kmv_window_texts.exe (scripts/build-windows.sh), a Linux build in build/ (kermovanthile-cli,
# kmv_gen_log) and, for the installer, dist/kermovanthile-VERSION-win64-setup.exe (scripts/package-windows.sh).
# Screenshots go to build-windows/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source scripts/lib.sh

win_build=${KMV_WIN_BUILD:-$root/build-windows}
linux_build=${KMV_LINUX_BUILD:-$root/build}
shots=$win_build/screenshots
version=$(kmv_version)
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
  kmv_wine_cleanup
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }
seconds_since() { echo $(($(date +%s) - $1)); }
form=
# The main window's caption, and the program's window that carries the task-bar
# button with the title alone.
form_title='^Kermovanthile +Velmorasti$'
app_title='^Kermovanthile$'

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local deadline=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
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
  wait_for 10 test -s "$work/display" || {
    fail "the virtual display did not start"
    return 1
  }
  export DISPLAY=":$(cat "$work/display")"
  # The window manager's own Alt+Space menu would hide the window's system menu.
  sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$work/openbox.xml"
  openbox --sm-disable --config-file "$work/openbox.xml" >/dev/null 2>&1 &
  pids+=($!)
  # The window manager announces itself on the root window once it manages.
  wait_for 10 window_manager_running || fail "the window manager did not start"
}

window_manager_running() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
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

is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Once window $1 has the focus: a moment for Wine to paint it, which no X
# event tells.
settle_on() {
  wait_for 3 is_active "$1" || xdotool windowactivate --sync "$1" 2>/dev/null || true
  sleep 0.3
}

# Answers a message box: its title, then the keys to press. A box that never
# shows leaves the window in an unknown state: the script stops there.
answer_box() {
  local title=$1 name=$2 box
  shift 2
  if ! box=$(wait_window "^$title\$" 120); then
    fail "no \"$title\" box ($name)"
    shot "$name-missing"
    return 1
  fi
  settle_on "$box"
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
# A click has no X-visible effect to wait for: a short settle follows it.
click() {
  xdotool mousemove --window "$form" "$1" "$2" click 1
  sleep 0.3
}
click_path() { click 160 34; }
click_start() { click 357 80; }
click_break() { click 277 80; }
click_browse() { click 357 36; }
click_no_limit() { click 100 96; }
click_seconds() { click 190 69; }

type_path() {
  click_path
  xdotool key --window "$form" ctrl+a BackSpace
  xdotool type --delay 10 "$1"
  sleep 0.3
}

# The path a user of the Windows program would type for a Unix path.
windows_path() { kmv_windows_path "$1"; }

# The controls of the program's window captioned $1, one a line: class, id,
# check state, text (kmv_window_texts), for what the X display cannot tell.
texts_of() { wine "$win_build/kmv_window_texts.exe" "$1" 2>/dev/null | tr -d '\r'; }

status_text() {
  texts_of "$(xdotool getwindowname "$form")" | awk -F '\t' '$1 == "msctls_statusbar32" {print $4}'
}

client_size() {
  xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'
}

# The Linux command-line program's files for a copy of log $1 in folder $2,
# given the options that follow.
expected_files() {
  local log=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  cp "$log" "$dir/"
  "$linux_build/kermovanthile-cli" --quiet "$@" "$dir/$(basename "$log")" >/dev/null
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

# A copy of log $1 in a fresh folder $work/$2.
fresh_copy() {
  mkdir -p "$work/$2"
  cp "$1" "$work/$2/"
}

# Alt+F4, as a user closes a window.
close_form() {
  for _ in 1 2 3 4 5; do
    xdotool windowactivate --sync "$form" 2>/dev/null || true
    xdotool key alt+F4
    wait_gone "$form_title" 4 && return 0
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

# Starts kermovanthile.exe and sets form to its window; false when none opens.
open_form() {
  # Wine opens a web page through xdg-open: the fake one first in the path.
  (cd "$work" && PATH="$work/opener:$PATH" exec wine "$exe" >/dev/null 2>&1) &
  pids+=($!)
  form=$(wait_window "$form_title" 120) || {
    form=
    return 1
  }
  settle_on "$form"
}

# --- the window's scenarios, in the order a user meets them; each leaves the
# window open and idle for the next.

# The logs: small (the example), big (Break has time to be pressed) and mid
# (the time-window settings), with the Linux program's files for each.
prepare_logs() {
  fresh_copy examples/contest.adi small
  "$linux_build/kmv_gen_log" --records "$big_records" --seed 7 "$work/big.adi" >/dev/null
  "$linux_build/kmv_gen_log" --records 20000 --seed 3 "$work/mid.adi" >/dev/null
  expected_files "$work/small/contest.adi" "$work/expected-small"
  expected_files "$work/big.adi" "$work/expected-big"
}

window_start() {
  if ! open_form; then
    fail "the window did not open"
    shot window-missing
    return
  fi
  shot window-start
  local caption
  caption=$(xdotool getwindowname "$form")
  [ "$caption" = "Kermovanthile$(printf '%64s' '')Velmorasti" ] || fail "caption is '$caption'"
  # Wine's X window is the client area; the window manager draws the frame.
  local size
  size=$(client_size "$form")
  [ "$size" = "417x140" ] || fail "client area is $size, not 417x140"
}

# Whether X window $1 is on screen.
is_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_unmapped() { ! is_mapped "$1"; }

# The names of the program's windows that a task bar lists: those on screen
# and not marked to stay out of it.
task_bar_names() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Kermovanthile' 2>/dev/null); do
    xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
      xdotool getwindowname "$id"
  done
}

# The task bar names the program by its title alone; minimising the window
# minimises the program to that button, which brings it back with the focus.
window_task_bar() {
  local names app
  names=$(task_bar_names)
  [ "$names" = Kermovanthile ] || fail "the task bar lists '$names', not the title alone"
  app=$(wait_window "$app_title" 5) || {
    fail "no window carries the task-bar button"
    return
  }
  # The window manager under Xvfb now and then hands the focus on before the
  # window is back: the whole cycle is tried twice before it counts as failed.
  local attempt
  for attempt in 1 2; do
    xdotool windowminimize "$form"
    wait_for 10 is_unmapped "$form" || fail "the window did not minimise"
    xdotool windowactivate "$app"
    if ! wait_for 10 is_mapped "$form"; then
      fail "the task-bar button did not bring the window back"
      return
    fi
    wait_for 10 is_active "$form" && break
    [ "$attempt" = 2 ] && fail "the window came back without the focus"
  done
  settle_on "$form"
}

# The first radio button has no caption; when it holds the focus a mark shows
# where it stands.
window_radio_focus() {
  local marked=$work/radio-focused.png plain=$work/radio-plain.png differ
  click_path
  # Browse, Start, the seconds field, the radio button.
  xdotool key --delay 50 Tab Tab Tab Tab
  sleep 0.3
  import -window "$form" -crop 16x17+24+58 +repage "$marked"
  shot radio-focused
  # On to the path box (Break is disabled).
  xdotool key Tab
  sleep 0.3
  import -window "$form" -crop 16x17+24+58 +repage "$plain"
  differ=$(compare -metric AE "$marked" "$plain" null: 2>&1 || true)
  [ "${differ%% *}" != 0 ] || fail "the first radio button shows no focus mark"
}

window_no_source() {
  click_start
  answer_box Error no-source Return
}

window_browse_cancel() {
  type_path "$(windows_path "$work/small/contest.adi")"
  click_browse
  answer_box Open browse-cancel Escape
  click_start
  answer_box Error browse-cancel-start Return
}

window_browse_choose() {
  local dialog
  fresh_copy examples/contest.adi browsed
  click_browse
  if ! dialog=$(wait_window '^Open$' 60); then
    fail "Browse showed no file dialog"
    return
  fi
  settle_on "$dialog"
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool type --delay 10 "$(windows_path "$work/browsed/contest.adi")"
  shot browse-chosen
  xdotool key Return
  wait_gone '^Open$' 10 || fail "the file dialog stayed open"
  click_start
  answer_box Information summary-browsed Return
  same_files "$work/browsed" "$work/expected-small" contest.adi "Browse"
}

window_typed_path() {
  type_path "$(windows_path "$work/small/contest.adi")"
  shot typed-path
  click_start
  answer_box Information summary Return
  same_files "$work/small" "$work/expected-small" contest.adi "typed path"
}

# A summary that names a long path wraps it: the box fits the screen.
window_long_path() {
  local deep box size screen
  deep=long/$(printf 'a_rather_long_folder_name_for_logs_%d/' 1 2 3 4 5)
  fresh_copy examples/contest.adi "$deep"
  type_path "$(windows_path "$work/${deep}contest.adi")"
  click_start
  if box=$(wait_window '^Information$' 60); then
    size=$(client_size "$box")
    screen=$(xwininfo -root | awk '/Width:/ {print $2}')
    [ "${size%x*}" -le "$screen" ] ||
      fail "the summary box is ${size%x*} pixels wide, wider than the screen ($screen)"
  fi
  # The box closes on Escape and Space as on Enter.
  answer_box Information summary-long-path Escape
  same_files "$work/$deep" "$work/expected-small" contest.adi "long path"
}

window_break_no() {
  local begun
  fresh_copy "$work/big.adi" break-no
  type_path "$(windows_path "$work/break-no/big.adi")"
  begun=$(date +%s)
  click_start
  if press_break_until_asked big-break-no; then
    answer_box Confirmation confirm-no n
    shot running-after-no
    answer_box Information summary-after-no Return
    echo "   the run took $(seconds_since "$begun") s"
    same_files "$work/break-no" "$work/expected-big" big.adi "Break, No"
  fi
}

window_break_yes() {
  local stopped=$work/break-yes
  fresh_copy "$work/big.adi" break-yes
  type_path "$(windows_path "$stopped/big.adi")"
  click_start
  if press_break_until_asked big-break-yes; then
    answer_box Confirmation confirm-yes y
    # A stopped run shows nothing: give a summary the time to show wrongly.
    if wait_window '^Information$' 2 >/dev/null; then
      fail "a stopped run showed the summary"
    fi
    shot stopped
    [ -e "$stopped/temp.zvk" ] || fail "a stopped run removed its record file"
    cmp -s "$stopped/big.adi" "$work/big.adi" || fail "the log changed in a stopped run"
  fi
}

# The time window as set in the window, against the command-line program
# given the same setting: NAME, what is typed into the seconds field, keys
# pressed after, the command-line option. Empty typed text: "No limit".
window_time_setting() {
  local name=$1 typed=$2 keys=$3 option=$4
  fresh_copy "$work/mid.adi" "$name"
  # shellcheck disable=SC2086
  expected_files "$work/mid.adi" "$work/expected-$name" $option
  type_path "$(windows_path "$work/$name/mid.adi")"
  if [ -z "$typed" ]; then
    click_no_limit
  else
    click_seconds
    xdotool key --window "$form" ctrl+a BackSpace
    xdotool type --delay 10 "$typed"
    # shellcheck disable=SC2086
    [ -z "$keys" ] || xdotool key --delay 50 $keys
  fi
  shot "time-window-$name"
  click_start
  answer_box Information "summary-$name" Return
  same_files "$work/$name" "$work/expected-$name" mid.adi "time window $name"
}

# Letters pasted into the seconds field are refused as typed ones are,
# whichever way they come: Ctrl+V, Shift+Insert, the field's own menu.
window_seconds_paste() {
  fresh_copy "$work/mid.adi" paste
  expected_files "$work/mid.adi" "$work/expected-paste" --seconds 75
  # "4x2" on the clipboard, from the path box.
  click_path
  xdotool key --window "$form" ctrl+a BackSpace
  xdotool type --delay 10 4x2
  xdotool key ctrl+a ctrl+c
  type_path "$(windows_path "$work/paste/mid.adi")"
  click_seconds
  xdotool key ctrl+a BackSpace
  xdotool type --delay 10 75
  xdotool key --delay 50 ctrl+a ctrl+v ctrl+a shift+Insert ctrl+a
  xdotool mousemove --window "$form" 190 69 click 3
  sleep 0.5
  xdotool key p
  sleep 0.3
  shot seconds-paste
  click_start
  answer_box Information summary-paste space
  same_files "$work/paste" "$work/expected-paste" mid.adi "letters pasted into the seconds field"
}

# A browser for web pages: the association Windows has for .html (a prefix
# without Wine's own browser engine lacks it), which Wine hands to xdg-open, a
# fake that records what it was given.
prepare_opener() {
  mkdir -p "$work/opener"
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$work/opened" >"$work/opener/xdg-open"
  chmod +x "$work/opener/xdg-open"
  wine reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null 2>&1
  wineserver -w
}

# Opens the window's context menu by route $1 and chooses its entry with the
# keys $3 (from the last one up; the default: "Preview and report...", the
# one before "Match options..."): a right click on the window (between the controls)
# or on the path box (whose menu holds the edit commands first), Shift+F10 in
# the path box, the Menu key on Browse, or the system menu (Alt+Space).
# Screenshot $2 shows the menu open.
choose_entry() {
  xdotool windowactivate --sync "$form" 2>/dev/null || true
  case $1 in
    window) xdotool mousemove --window "$form" 250 115 click 3 ;;
    path) xdotool mousemove --window "$form" 160 34 click 3 ;;
    shift-f10)
      click_path
      xdotool key shift+F10
      ;;
    menu-key)
      click_path
      xdotool key Tab Menu
      ;;
    system) xdotool key alt+space ;;
  esac
  sleep 0.6
  shot "$2"
  # shellcheck disable=SC2086
  xdotool key ${3:-Up Up Return}
}

# The names in folder $1, sorted, each followed by a space.
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' '; }

# The report of log $2 in folder $1 is written and opened, and nothing else is
# written beside the log; $3 names the scenario.
report_opened() {
  local dir=$1 log=$2 name=$3 report=$1/${2%.adi}_report.html opened
  if ! wait_for 60 test -s "$work/opened"; then
    fail "no browser was asked to open the report ($name)"
    shot "preview-$name-not-opened"
    # A box may say why: it closes, for the next scenario.
    xdotool key Return
    return
  fi
  opened=$(cat "$work/opened")
  [ "$opened" = "file://$report" ] || fail "the browser was given '$opened', not the report ($name)"
  head -c 15 "$report" 2>/dev/null | grep -q '^<!DOCTYPE html>' ||
    fail "$(basename "$report") is not the report ($name)"
  [ "$(names_in "$dir")" = "$log $(basename "$report") " ] ||
    fail "the preview left $(names_in "$dir")beside the log ($name)"
}

# "Preview and report..." by route $1 on a copy of the mid log.
window_preview() {
  local route=$1 dir=$work/preview-$1
  fresh_copy "$work/mid.adi" "preview-$route"
  type_path "$(windows_path "$dir/mid.adi")"
  : >"$work/opened"
  choose_entry "$route" "preview-menu-$route"
  report_opened "$dir" mid.adi "$route"
}

# During a run the entry is disabled in both menus: choosing it starts nothing,
# and the run goes on to its summary. The run must outlast both menus by far
# (a summary that came between them would be closed by the keys meant for a
# menu): a log four times the big one, and the run seen going before the
# first menu opens.
window_preview_during_run() {
  local dir=$work/preview-during-run
  # Long enough that the run outlasts the four menus tried below: an Escape
  # meant for a menu must not close the summary box instead.
  if [ ! -e "$work/long.adi" ]; then
    "$linux_build/kmv_gen_log" --records $((big_records * 10)) --seed 8 "$work/long.adi" >/dev/null
  fi
  fresh_copy "$work/long.adi" preview-during-run
  type_path "$(windows_path "$dir/long.adi")"
  click_start
  if ! wait_for 30 test -e "$dir/temp.zvk"; then
    fail "the run did not begin (preview during a run)"
    return
  fi
  choose_entry window preview-menu-during-run
  sleep 0.3
  xdotool key Escape
  choose_entry system preview-system-menu-during-run
  sleep 0.3
  xdotool key Escape
  choose_entry window options-menu-during-run "Up Return"
  sleep 0.3
  xdotool key Escape
  choose_entry system options-system-menu-during-run "Up Return"
  sleep 0.3
  xdotool key Escape
  if wait_window '^Match options$' 1 >/dev/null; then
    fail "the match options opened during a run"
    xdotool key Escape
  fi
  answer_box Information summary-preview-during-run Return
  [ ! -e "$dir/long_report.html" ] || fail "the preview ran during a run"
  rm -rf "$dir" "$work/long.adi"
}

# Break during a preview, answered Yes: while the question is asked the
# preview holds the folder (the Windows command-line program is refused a
# search there), and once stopped it leaves nothing behind and lets go of it.
window_preview_break_yes() {
  local dir=$work/preview-break deadline said
  fresh_copy "$work/big.adi" preview-break
  cp examples/contest.adi "$dir/"
  type_path "$(windows_path "$dir/big.adi")"
  : >"$work/opened"
  choose_entry window preview-menu-break
  deadline=$(($(date +%s) + 60))
  until xdotool search --onlyvisible --name '^Confirmation$' >/dev/null 2>&1; do
    if [ -e "$dir/big_report.html" ] || [ "$(date +%s)" -gt "$deadline" ]; then
      fail "the preview ended before Break was seen: make the log bigger"
      shot preview-break-too-late
      return
    fi
    click_break
  done
  said=$(cd "$work" && wine "$win_build/kermovanthile-cli.exe" --quiet \
    "$(windows_path "$dir/contest.adi")" 2>&1 | tr -d '\r' || true)
  grep -q 'A search is already running in the folder' <<<"$said" ||
    fail "a search ran beside a preview in the same folder: '$said'"
  answer_box Confirmation preview-confirm-yes y
  # A stopped preview shows nothing and opens nothing: give it the time to.
  if wait_window '^(Information|Error)$' 2 >/dev/null; then
    fail "a stopped preview showed a box"
    xdotool key Return
  fi
  [ ! -s "$work/opened" ] || fail "a stopped preview opened '$(cat "$work/opened")'"
  [ "$(names_in "$dir")" = "big.adi contest.adi " ] ||
    fail "a stopped preview left $(names_in "$dir")"
  cmp -s "$dir/big.adi" "$work/big.adi" || fail "the log changed in a stopped preview"
  (cd "$work" && wine "$win_build/kermovanthile-cli.exe" --preview \
    "$(windows_path "$dir/contest.adi")" >/dev/null 2>&1) ||
    fail "the folder stayed held after the preview stopped"
}

# "Match options..." by route $1 (as choose_entry): the dialog, its id in
# options_dialog; false when none opens. Screenshot $2 shows the menu, $2-open
# the dialog.
open_options() {
  choose_entry "$1" "$2" "Up Return"
  if ! options_dialog=$(wait_window '^Match options$' 10); then
    fail "\"Match options...\" opened no dialog ($2)"
    return 1
  fi
  settle_on "$options_dialog"
  shot "$2-open"
}

# What the dialog shows: the mode's choice, then each box's state, one a line.
options_shown() {
  texts_of "Match options" | awk -F '\t' '$1 == "ComboBox" {print $4} $3 ~ /checked/ {print $3}'
}

# The mode's choices and the boxes' states, as options_shown prints them.
shows_defaults=$'the same MODE, as written\nunchecked\nunchecked\nunchecked\nunchecked'
shows_set=$'the same family (CW, phone, image, data)\nchecked\nunchecked\nchecked\nunchecked'
# The status line while they are set (the window's version text, not the
# package's version).
status_set='Version 1.02 - options: mode family, station, mark'

# Keys in the dialog, then it is gone; $1 names the step.
options_keys() {
  local name=$1
  shift
  xdotool windowactivate --sync "$options_dialog" 2>/dev/null || true
  xdotool key --delay 80 "$@"
  wait_gone '^Match options$' 5 || {
    fail "the dialog stayed open ($name)"
    shot "$name-stayed"
    xdotool key Escape
  }
}

# The options set in the dialog as a user would: the mode to family and
# station and mark ticked, by keys, then Enter for OK. The status line names
# them, Start's summary ends with them and its files are the command-line
# program's given the same options (the new log keeps the duplicates,
# marked). Escape leaves them as they are; Defaults and OK put the status line
# back as it was.
window_match_options() {
  local dir=$work/options status summary before
  "$linux_build/kmv_gen_log" --records 3000 --seed 5 "$work/options.adi" >/dev/null
  fresh_copy "$work/options.adi" options
  # "No limit" is still selected from the time-window settings.
  expected_files "$work/options.adi" "$work/expected-options" --no-limit --mode family \
    --also station --mark

  before=$(status_text)
  open_options window options-menu-window || return
  [ "$(options_shown)" = "$shows_defaults" ] ||
    fail "the dialog opened on $(options_shown | tr '\n' ' '), not the defaults"
  xdotool windowactivate --sync "$options_dialog" 2>/dev/null || true
  # The list first, then the boxes in their order.
  xdotool key --delay 80 End Tab space Tab Tab space
  sleep 0.3
  shot options-set
  [ "$(options_shown)" = "$shows_set" ] ||
    fail "the keys set $(options_shown | tr '\n' ' ')"
  options_keys options-ok Return
  status=$(status_text)
  [ "$status" = "$status_set" ] ||
    fail "with the options set the status line reads '$status'"

  type_path "$(windows_path "$dir/options.adi")"
  click_start
  if wait_window '^Information$' 60 >/dev/null; then
    summary=$(texts_of Information | awk -F '\t' '$2 == 100 {print $4}')
    [[ "$summary" == *'file.\nOptions: mode family, station, mark' ]] ||
      fail "the summary does not end with the options: '$summary'"
  fi
  answer_box Information summary-options Return
  same_files "$dir" "$work/expected-options" options.adi "match options"
  grep -q '<APP_KERMOVANTHILE_DUPE:1>Y' "$dir/options_new.adi" ||
    fail "the new log holds no marked duplicate"

  # Escape discards what was changed.
  open_options path options-menu-path || return
  [ "$(options_shown)" = "$shows_set" ] ||
    fail "the dialog opened on $(options_shown | tr '\n' ' '), not the options set"
  xdotool key --delay 80 Home Tab space
  options_keys options-escape Escape
  status=$(status_text)
  [ "$status" = "$status_set" ] ||
    fail "Escape changed the status line to '$status'"

  # Defaults, then OK, from the system menu. From the list: the four boxes,
  # Defaults, OK.
  open_options system options-menu-system || return
  [ "$(options_shown)" = "$shows_set" ] ||
    fail "Escape changed the options to $(options_shown | tr '\n' ' ')"
  xdotool key --delay 80 Tab Tab Tab Tab Tab space
  sleep 0.3
  shot options-defaults
  [ "$(options_shown)" = "$shows_defaults" ] ||
    fail "Defaults set $(options_shown | tr '\n' ' ')"
  options_keys options-defaults-ok Tab space
  status=$(status_text)
  [ "$status" = "$before" ] ||
    fail "with the defaults the status line reads '$status', not '$before' as before"
}

window_close_during_run() {
  fresh_copy "$work/big.adi" closed
  # "No limit" is still selected from the time-window settings.
  expected_files "$work/big.adi" "$work/expected-closed" --no-limit
  type_path "$(windows_path "$work/closed/big.adi")"
  click_start
  xdotool windowactivate --sync "$form" 2>/dev/null || true
  xdotool key alt+F4
  # The window must stay while the run goes on: give it the time to go wrongly.
  if wait_gone "$form_title" 1; then
    fail "the window closed in the middle of a run"
  fi
  answer_box Information summary-closing Return
  wait_gone "$form_title" 20 || fail "the window stayed open after the run it was closed in"
  same_files "$work/closed" "$work/expected-closed" big.adi "closed during the run"
}

window_scaled() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  wineserver -w
  if ! open_form; then
    fail "the window did not open on the scaled display"
    return
  fi
  shot window-scaled
  # The dialog sized to its texts in the larger font: a look, no measure.
  if open_options window options-scaled; then
    options_keys options-scaled-cancel Escape
  fi
  local size
  size=$(client_size "$form")
  # 417 x 140 at 96 pixels per inch, rounded.
  [ "$size" = "626x210" ] || fail "client area at 144 pixels per inch is $size, not 626x210"
  close_form || fail "the scaled window did not close"
}

test_window() {
  exe=$win_build/kermovanthile.exe
  [ -f "$exe" ] || {
    fail "$exe is missing"
    return
  }
  [ -f "$win_build/kmv_window_texts.exe" ] || {
    fail "$win_build/kmv_window_texts.exe is missing"
    return
  }
  for tool in kermovanthile-cli kmv_gen_log; do
    [ -x "$linux_build/$tool" ] || {
      fail "$linux_build/$tool is missing (a Linux build with the benchmark tools)"
      return
    }
  done

  kmv_stage "window: a fresh Wine prefix and display" kmv_wine_prefix "$work/prefix-window"
  kmv_stage "window: the display" start_display
  kmv_stage "window: a browser for the report" prepare_opener
  kmv_stage "window: the logs and the Linux program's files" prepare_logs
  kmv_stage "window: opens with its caption and client size" window_start
  [ -n "$form" ] || return 0
  options_dialog=
  kmv_stage "window: the task bar names the title; minimise and restore" window_task_bar
  kmv_stage "window: the first radio button's focus mark" window_radio_focus
  kmv_stage "window: Start without a path" window_no_source
  kmv_stage "window: Browse cancelled before any choice empties the path box" window_browse_cancel
  kmv_stage "window: a file chosen with Browse" window_browse_choose
  kmv_stage "window: a typed path, Start, the summary" window_typed_path
  kmv_stage "window: a long path in the summary" window_long_path
  kmv_stage "window: Break, No, on a log of $big_records records" window_break_no
  kmv_stage "window: Break, Yes" window_break_yes
  kmv_stage "window: letters pasted into the seconds field" window_seconds_paste
  # A letter typed into the seconds field is refused, 100000 is pulled to
  # 90000 when Start takes the focus, the down arrow stops at 0.
  kmv_stage "window: time window seconds" window_time_setting seconds 1x00000 "" "--seconds 90000"
  kmv_stage "window: time window arrows" window_time_setting arrows 2 "Down Down Down" "--seconds 0"
  kmv_stage "window: time window no-limit" window_time_setting no-limit "" "" --no-limit
  kmv_stage "window: preview from a right click on the window" window_preview window
  kmv_stage "window: preview from the path box's menu" window_preview path
  kmv_stage "window: preview from Shift+F10" window_preview shift-f10
  kmv_stage "window: preview from the Menu key" window_preview menu-key
  kmv_stage "window: preview from the system menu" window_preview system
  kmv_stage "window: no preview during a run" window_preview_during_run
  kmv_stage "window: Break, Yes during a preview; the folder held" window_preview_break_yes
  kmv_stage "window: match options set, kept, cancelled and back to the defaults" \
    window_match_options
  kmv_stage "window: closed during a run, it closes once the run has ended" window_close_during_run
  kmv_stage "window: on a display scaled to 150 %" window_scaled
  echo "   screenshots: $shots"
}

test_installer() {
  local setup=$root/dist/kermovanthile-$version-win64-setup.exe begun
  [ -f "$setup" ] || {
    fail "$setup is missing (scripts/package-windows.sh)"
    return
  }
  begun=$(date +%s)
  step "installer: a fresh Wine prefix"
  kmv_wine_prefix "$work/prefix-installer"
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
