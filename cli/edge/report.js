'use strict';
// The check report's one script, allowed by its hash in the page's policy: each table of findings
// sorts by level (a second press turns the order round) and back to the order in the file. It only
// moves rows and sets attributes, so the page's Trusted Types rule has nothing to refuse.
(function () {
  function sortTable(table, key, descending) {
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var by = key === 'level' ? Number(a.dataset.level) - Number(b.dataset.level) : 0;
      return (descending ? -by : by) || Number(a.dataset.order) - Number(b.dataset.order);
    });
    rows.forEach(function (row) { body.appendChild(row); });
    Array.prototype.forEach.call(table.querySelectorAll('th[data-sort]'), function (th) {
      var sorted = th.dataset.sort === key;
      th.setAttribute('aria-sort', sorted ? (descending ? 'descending' : 'ascending') : 'none');
    });
  }
  Array.prototype.forEach.call(document.querySelectorAll('table.findings'), function (table) {
    Array.prototype.forEach.call(table.querySelectorAll('th[data-sort] button'), function (button) {
      button.addEventListener('click', function () {
        var th = button.parentElement;
        var key = th.dataset.sort;
        sortTable(table, key, key === 'level' && th.getAttribute('aria-sort') === 'ascending');
      });
    });
  });
})();
