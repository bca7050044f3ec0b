// Plays a user on the report, for the browser test: sorts the pairs by their
// gap both ways and moves the slider to the first window, then notes on the
// page what it found. Runs after the page's own script.
(function () {
  "use strict";
  var doc = document;
  var table = doc.getElementById("pairs");
  var heads = table.tHead.rows[0].cells;
  var gapHead = heads[heads.length - 1];
  var gaps = function () {
    return Array.prototype.map.call(table.tBodies[0].rows, function (row) {
      return Number(row.cells[row.cells.length - 1].textContent);
    });
  };
  var ordered = function (list, direction) {
    for (var i = 1; i < list.length; ++i) {
      if (direction * (list[i] - list[i - 1]) < 0) { return false; }
    }
    return true;
  };
  var button = gapHead.querySelector("button");
  button.click();
  var up = ordered(gaps(), 1) && gapHead.getAttribute("aria-sort") === "ascending";
  button.click();
  var down = ordered(gaps(), -1) && gapHead.getAttribute("aria-sort") === "descending";
  var slider = doc.getElementById("slider");
  slider.value = "0";
  slider.dispatchEvent(new Event("input"));
  var first = doc.querySelector("#windows tbody tr");
  doc.documentElement.setAttribute("data-interaction", [up, down,
    first.classList.contains("current"), doc.getElementById("slider-value").textContent].join("|"));
})();
