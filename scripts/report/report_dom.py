#!/usr/bin/env python3
"""Checks a report's DOM, as a browser left it, against the preview's JSON.

Usage: report_dom.py DOM JSON --scripts on|off [--text TEXT]... [--interaction]

DOM is what `chromium --dump-dom` printed, JSON what `kermovanthile-cli
--preview --json` printed for the same log and setting. Each --text must
show in the page as text; --interaction: interact.js ran on the page too.
Prints what is wrong and exits 1, or exits 0.
"""
import argparse
import json
import sys
from html.parser import HTMLParser

PAIRS_LISTED = 5000


class Dom(HTMLParser):
    """The parts of the page the checks read."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.root = {}
        self.tags = {}
        self.windows = []  # the what-if table's rows' attributes
        self.bins = []  # the histogram's bars' attributes
        self.pairs = 0  # the pair table's rows with QSOs
        self.slider = None
        self.slider_box_hidden = None
        self.text = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags[tag] = self.tags.get(tag, 0) + 1
        if tag == "html":
            self.root = a
        ids = [frame[1].get("id") for frame in self.stack]
        if tag == "tr" and "windows" in ids and "tbody" in [f[0] for f in self.stack]:
            self.windows.append(a)
        if tag == "tr" and "pairs" in ids and "tbody" in [f[0] for f in self.stack]:
            self.pairs += 1
        if tag == "g" and "bin" in a.get("class", "").split():
            self.bins.append(a)
        if tag == "input" and a.get("id") == "slider":
            self.slider = a
        if a.get("id") == "slider-box":
            self.slider_box_hidden = "hidden" in a
        if tag not in ("input", "meta", "br", "img", "line", "circle", "rect", "polyline"):
            self.stack.append((tag, a))

    def handle_endtag(self, tag):
        for i in range(len(self.stack) - 1, -1, -1):
            if self.stack[i][0] == tag:
                del self.stack[i:]
                break

    def handle_data(self, data):
        self.text.append(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dom")
    parser.add_argument("json")
    parser.add_argument("--scripts", choices=("on", "off"), required=True)
    parser.add_argument("--text", action="append", default=[])
    parser.add_argument("--interaction", action="store_true")
    args = parser.parse_args()
    with open(args.dom, encoding="utf-8") as f:
        dom = Dom()
        dom.feed(f.read())
    with open(args.json, encoding="utf-8") as f:
        preview = json.load(f)
    wrong = []

    def expect(ok, what):
        if not ok:
            wrong.append(what)

    # The what-if table: one row per window, with its count or its failure.
    windows = preview["windows"]
    expect(len(dom.windows) == len(windows),
           f"{len(dom.windows)} window rows, the preview has {len(windows)}")
    for row, window in zip(dom.windows, windows):
        seconds = "none" if window["seconds"] is None else str(window["seconds"])
        expect(row.get("data-seconds") == seconds, f"row {row} for window {seconds}")
        if "failure" in window:
            expect("data-failure" in row, f"window {seconds} should fail")
        else:
            expect(row.get("data-duplicates") == str(window["duplicates"]),
                   f"window {seconds}: {row.get('data-duplicates')} duplicates, "
                   f"the preview has {window['duplicates']}")

    # The histogram: one bar per bin, with its count.
    if "gaps" in preview:
        expect(len(dom.bins) == len(preview["gaps"]),
               f"{len(dom.bins)} bars, the preview has {len(preview['gaps'])} bins")
        for bar, gap in zip(dom.bins, preview["gaps"]):
            expect(bar.get("data-qsos") == str(gap["qsos"]),
                   f"bar {bar} for the bin {gap}")
    else:
        print("report_dom: the preview's JSON has no histogram yet: its bars are not compared")
        expect(len(dom.bins) == 11, f"{len(dom.bins)} bars, not 11")

    # The pairs at the chosen setting, as many as a table holds.
    chosen = preview["chosen"]["seconds"]
    row = next((w for w in windows if w["seconds"] == chosen), None)
    expect(row is not None, "no row for the chosen setting")
    if row is not None and "duplicates" in row and "gaps" in preview:
        listed = min(row["duplicates"], PAIRS_LISTED)
        expect(dom.pairs == listed, f"{dom.pairs} pair rows, not {listed}")

    # The log's texts, as text: nothing they hold became markup.
    # Any case: a failure message names its call upper-cased.
    text = "".join(dom.text).casefold()
    for t in args.text:
        expect(t.casefold() in text, f"{t!r} is not shown as text")
    scripts = 2 if args.interaction else 1
    expect(dom.tags.get("script", 0) == scripts, f"{dom.tags.get('script', 0)} script elements")
    for tag in ("img", "iframe", "object", "embed", "link", "base", "form"):
        expect(tag not in dom.tags, f"a {tag} element")

    # The script adds the slider and marks the page; without it the slider
    # stays hidden and the rest is all there.
    ran = dom.root.get("data-script") == "ran"
    if args.scripts == "on":
        expect(ran, "the script did not run to its end")
        expect(dom.slider_box_hidden is False, "the slider is hidden")
        expect(dom.slider is not None and dom.slider.get("max") == str(len(windows) - 1),
               f"slider {dom.slider}")
    else:
        expect(not ran, "the script ran with scripts off")
        expect(dom.slider_box_hidden is True, "the slider shows with scripts off")

    # The pairs sorted by their gap both ways, and the slider on the first
    # window showing its count.
    if args.interaction:
        first = windows[0]
        label = "No limit" if first["seconds"] is None else f"{first['seconds']} s"
        shown = (f"{label}: the search fails" if "failure" in first
                 else f"{label}: {first['duplicates']} duplicates")
        expect(dom.root.get("data-interaction") == f"true|true|true|{shown}",
               f"interaction: {dom.root.get('data-interaction')!r}, not 'true|true|true|{shown}'")

    for w in wrong:
        print(f"report_dom: {args.dom}: {w}", file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
