/* tarnwerk-cli's click links: data-tarnwerk is a 4-byte key, then the URL's UTF-8 XORed with it */
(function (w, k, s) {
  "use strict";
  function x(h, i) { return parseInt(h.substr(2 * i, 2), 16); }
  ["pointerdown", "keydown", "click", "contextmenu"].forEach(function (t) {
    w.addEventListener(t, function (e) {
      var a = e.composedPath().find(function (n) { return n.localName == "a" && n.hasAttribute(k); }), h, b, i;
      if (!a || !e.isTrusted || (t == "keydown" && e.key != "Enter")) return;
      h = a.getAttribute(k);
      b = new Uint8Array(h.length > 8 ? h.length / 2 - 4 : 0);
      for (i = 0; i < b.length; i++) b[i] = x(h, i + 4) ^ x(h, i % 4);
      a.setAttribute(s, "mailto:" + new TextDecoder().decode(b));
      a.removeAttribute(k);
    }, true);
  });
  w.document.querySelectorAll("a[" + k + "]:not([" + s + "])").forEach(function (a) {
    a.setAttribute(s, location.href.split("#")[0] + "#tarnwerk-mail");
  });
})(window, "data-tarnwerk", "href");
