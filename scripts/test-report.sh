#!/usr/bin/env bash
# The report in a real browser (Debian's chromium, headless, installed when
# missing), with the network off: its DOM with scripts on and off against
# the preview's JSON, the log's hostile texts shown as text, no request and
# no policy violation, and a screenshot (and the page) kept in
# BUILD/artifacts/.
#   scripts/test-report.sh [--all] [BUILD]
# BUILD (default build/) holds kermovanthile-cli; with --all, also a sample
# log (when ../shared/samples is there) and a generated one (kmv_gen_log).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

all=0
if [ "${1:-}" = --all ]; then
  all=1
  shift
fi
build=${1:-build}
cli=$build/kermovanthile-cli
artifacts=$build/artifacts
scripts/deps.sh chromium python3
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The page opens in a network namespace of its own when the system allows
# one; otherwise every request goes to a proxy that is not there.
offline=()
network_off=(--proxy-server=http://127.0.0.1:9 --proxy-bypass-list='<-loopback>')
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  offline=(unshare -n)
  network_off=()
fi
browser() {
  # A profile of its own: nothing of an earlier run is read.
  "${offline[@]}" chromium --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$work/profile" --enable-logging=stderr --v=0 "${network_off[@]}" "$@"
}

# No request refused by the policy, no error in the script.
check_log() {
  local log=$1
  if grep -E 'violates the following Content Security Policy|Uncaught|ERR_' "$log" |
    grep -v dbus; then
    echo "the report's page met the errors above ($log)" >&2
    return 1
  fi
}

# check NAME LOG CLI_OPTIONS... [-- TEXT...]: previews LOG, writes its
# report, loads it with scripts on and off and compares the DOM.
check() {
  local name=$1 log=$2
  shift 2
  local options=() texts=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  for t in "$@"; do texts+=(--text "$t"); done
  local page=$work/$name.html
  "$cli" --quiet --preview --json "${options[@]}" --report "$page" "$log" >"$work/$name.json"
  browser --dump-dom "file://$page" >"$work/$name.on.html" 2>"$work/$name.on.log"
  check_log "$work/$name.on.log"
  python3 scripts/report/report_dom.py "$work/$name.on.html" "$work/$name.json" --scripts on "${texts[@]}"
  # Scripts off: headless Chromium needs scripts to print its DOM, so the
  # page's policy names another digest and the browser refuses the page's
  # script, as it must.
  local off=$work/$name.off-page.html
  sed "s/script-src 'sha256-[A-Za-z0-9+\/=]*'/script-src 'sha256-$(printf 'A%.0s' {1..43})='/" \
    "$page" >"$off"
  browser --dump-dom "file://$off" >"$work/$name.off.html" 2>"$work/$name.off.log"
  if ! grep -q 'Executing inline script violates' "$work/$name.off.log"; then
    echo "the browser ran a script whose digest the policy does not name" >&2
    return 1
  fi
  grep -v 'Executing inline script violates' "$work/$name.off.log" >"$work/$name.off.rest.log" || true
  check_log "$work/$name.off.rest.log"
  python3 scripts/report/report_dom.py "$work/$name.off.html" "$work/$name.json" --scripts off \
    "${texts[@]}"
  browser --screenshot="$artifacts/$name.png" --window-size=1200,2400 "file://$page" \
    >/dev/null 2>"$work/$name.shot.log"
  check_log "$work/$name.shot.log"
  cp "$page" "$artifacts/$name.html"
  echo "$name: the DOM agrees with the preview; $artifacts/$name.png"
}

# interact NAME: the page of `check NAME` with scripts/report/interact.js
# added (and admitted by its digest): sorting and the slider work.
interact() {
  local name=$1
  python3 - "$work/$name.html" scripts/report/interact.js "$work/$name.play.html" <<'PY'
import base64, hashlib, re, sys
page, script, out = sys.argv[1:]
text = open(page, encoding="utf-8").read()
js = open(script, encoding="utf-8").read()
digest = base64.b64encode(hashlib.sha256(js.encode()).digest()).decode()
text, n = re.subn(r"(script-src 'sha256-[^']*')", r"\1 'sha256-%s'" % digest, text)
assert n == 1, "no script-src in the page's policy"
text = text.replace("</body>", "<script>" + js + "</script>\n</body>")
open(out, "w", encoding="utf-8").write(text)
PY
  browser --dump-dom "file://$work/$name.play.html" >"$work/$name.play.dom.html" \
    2>"$work/$name.play.log"
  check_log "$work/$name.play.log"
  python3 scripts/report/report_dom.py "$work/$name.play.dom.html" "$work/$name.json" \
    --scripts on --interaction
  echo "$name: the pairs sort and the slider moves"
}

# Hostile calls, with duplicates, each named by the failure of a window (the
# search fails on a band's length it reads when it compares two QSOs: the
# second call's three days apart, the first's a day), and more pairs than
# the page lists.
script_call='<script>alert(1)</script>'
img_call='"><img src=x onerror=alert(1)>'
python3 - "$work/hostile.adi" "$script_call" "$img_call" <<'PY'
import sys
path, first, second = sys.argv[1:]
def qso(call, date, time, band_length=b"3"):
    c = call.encode()
    return (b"<CALL:%d>%s<QSO_DATE:8>%s<TIME_ON:6>%s<BAND:%s>20M<MODE:2>CW<EOR>\r\n"
            % (len(c), c, date.encode(), time.encode(), band_length))
out = [b"Generated for the report's browser test\r\n<EOH>\r\n"]
for call, bad_day in ((second, "20240318"), (first, "20240316")):
    out += [qso(call, "20240315", "120000"), qso(call, "20240315", "120030"),
            qso(call, bad_day, "122000", band_length=b"X")]
# One call at every second of two hours: 7199 duplicates within a day.
for s in range(7200):
    out.append(qso("K1ABC", "20240320", "%02d%02d%02d" % (s // 3600, s // 60 % 60, s % 60)))
open(path, "wb").write(b"".join(out))
PY
check report "$work/hostile.adi" --seconds 86400 -- "$script_call" "$img_call"

if [ "$all" = 1 ]; then
  interact report
  samples=$(kmv_samples)
  if [ -n "$samples" ]; then
    # The log of the README's screenshot; any other serves when it is not
    # there.
    logs=("$samples"/*.adi)
    sample=$samples/wsjtx-lf-528.adi
    [ -f "$sample" ] || sample=${logs[0]}
    check report-sample "$sample" --seconds 300
  fi
  if [ -x "$build/kmv_gen_log" ]; then
    "$build/kmv_gen_log" --records 20000 --seed 5 "$work/generated.adi" >/dev/null
    check report-generated "$work/generated.adi"
  fi
fi
