#include "output/report_assets.h"

namespace kmv {

// The page's looks. The policy admits it by its digest, so it stays one
// constant block and no element carries a style attribute.
constexpr std::string_view kReportStyle = R"(
:root { color-scheme: light; --ink: #1d2733; --muted: #5b6775; --line: #d5dbe3;
  --accent: #1f6fb2; --chosen: #c0392b; --fail: #b03a2e; --band: #f4f6f9; }
* { box-sizing: border-box; }
body { font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; color: var(--ink);
  background: #fff; margin: 0 auto; max-width: 1120px; padding: 24px 28px 48px; }
h1 { font-size: 26px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 34px 0 10px; padding-bottom: 4px; border-bottom: 2px solid var(--line); }
.lead { color: var(--muted); margin: 0 0 18px; }
.path { font-family: ui-monospace, "Cascadia Mono", Menlo, Consolas, monospace; word-break: break-all; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { padding: 4px 10px; text-align: left; vertical-align: top; border-bottom: 1px solid var(--line); }
thead th { background: var(--band); font-weight: 600; }
td.n, th.n { text-align: right; }
tbody tr:nth-child(even) { background: #fafbfc; }
table.facts th { font-weight: normal; color: var(--muted); background: none; }
tr.chosen td { font-weight: 600; }
tr.chosen td:first-child::after { content: " \2190 chosen"; color: var(--chosen); font-weight: normal; }
tr.current { outline: 2px solid var(--accent); outline-offset: -2px; }
.fails { color: var(--fail); white-space: pre-line; }
.columns { display: flex; flex-wrap: wrap; gap: 40px; }
figure { margin: 8px 0 14px; }
svg { max-width: 100%; height: auto; font: 12px system-ui, sans-serif; }
svg .axis { stroke: #8792a0; stroke-width: 1; }
svg .grid { stroke: #e6eaef; stroke-width: 1; }
svg .tick { fill: var(--muted); }
svg .curve { fill: none; stroke: var(--accent); stroke-width: 2; }
svg .point { fill: var(--accent); }
svg .count { fill: var(--ink); }
svg .failure { stroke: var(--fail); stroke-width: 2.5; }
svg .failure-text { fill: var(--fail); }
svg .chosen { stroke: var(--chosen); stroke-width: 2; stroke-dasharray: 6 4; }
svg .chosen-text { fill: var(--chosen); font-weight: 600; }
svg .marker { stroke: var(--accent); stroke-width: 1.5; }
svg .bin rect { fill: #5a9bd5; }
#slider-box { display: flex; align-items: center; gap: 14px; margin: 4px 0 14px; }
[hidden] { display: none !important; }
#slider { width: 420px; }
#slider-value { font-weight: 600; }
.more { margin-top: 10px; }
th button { font: inherit; font-weight: 600; color: inherit; background: none; border: 0; padding: 0;
  cursor: pointer; }
th[aria-sort=ascending] button::after { content: " \25B2"; }
th[aria-sort=descending] button::after { content: " \25BC"; }
footer { margin-top: 40px; color: var(--muted); font-size: 13px; }
@media print {
  body { max-width: none; padding: 0; font-size: 11pt; }
  #slider-box { display: none; }
  h2 { break-after: avoid; }
  figure, tr { break-inside: avoid; }
}
)";

// Adds the slider and the sorting; the page says everything without it. It
// reads the tables, so the page holds no data of its own for it. It marks
// the page when it has run, for the tests that load the page in a browser.
constexpr std::string_view kReportScript = R"(
(function () {
  "use strict";
  var doc = document;
  var each = function (list, f) { Array.prototype.forEach.call(list, f); };
  var rows = Array.prototype.slice.call(doc.querySelectorAll("#windows tbody tr"));
  var slider = doc.getElementById("slider");
  var shown = doc.getElementById("slider-value");
  var marker = doc.getElementById("slider-marker");
  var show = function (i) {
    var row = rows[i];
    rows.forEach(function (r) { r.classList.toggle("current", r === row); });
    var label = row.cells[0].firstChild.textContent;
    shown.textContent = label + ": " + (row.hasAttribute("data-failure") ?
      "the search fails" : row.getAttribute("data-duplicates") + " duplicates");
    marker.setAttribute("x1", row.getAttribute("data-x"));
    marker.setAttribute("x2", row.getAttribute("data-x"));
    marker.setAttribute("visibility", "visible");
  };
  if (slider && rows.length) {
    slider.max = String(rows.length - 1);
    slider.addEventListener("input", function () { show(Number(slider.value)); });
    doc.getElementById("slider-box").hidden = false;
    show(Number(slider.value));
  }
  each(doc.querySelectorAll("table.sortable"), function (table) {
    var heads = table.tHead.rows[0].cells;
    each(heads, function (head, column) {
      var button = doc.createElement("button");
      button.type = "button";
      while (head.firstChild) { button.appendChild(head.firstChild); }
      head.appendChild(button);
      button.addEventListener("click", function () {
        var ascending = head.getAttribute("aria-sort") !== "ascending";
        var numeric = head.classList.contains("n");
        each(heads, function (h) { h.removeAttribute("aria-sort"); });
        head.setAttribute("aria-sort", ascending ? "ascending" : "descending");
        var body = table.tBodies[0];
        var list = Array.prototype.slice.call(body.rows);
        list.sort(function (a, b) {
          var x = a.cells[column].textContent, y = b.cells[column].textContent;
          var d = numeric ? Number(x) - Number(y) : (x < y ? -1 : x > y ? 1 : 0);
          return ascending ? d : -d;
        });
        var rest = doc.createDocumentFragment();
        list.forEach(function (r) { rest.appendChild(r); });
        body.appendChild(rest);
      });
    });
  });
  doc.documentElement.setAttribute("data-script", "ran");
})();
)";

}  // namespace kmv
