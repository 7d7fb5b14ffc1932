/* tarnwerk-decode.js opens tarnwerk-cli's click links. data-tarnwerk holds a 4-byte key, then the
   URL's UTF-8 bytes XORed with it, as hex. Only a person's press, Enter or click writes the URL
   into the link's own href, before the browser follows it. */
(function (d) {
  "use strict";
  function reveal(e) {
    var t = e.target, a = e.isTrusted && t && t.closest && t.closest("a[data-tarnwerk]");
    if (!a || (e.type == "keydown" && e.key != "Enter")) return;
    var h = a.getAttribute("data-tarnwerk"), b = new Uint8Array(Math.max(h.length - 8, 0) >> 1), i;
    for (i = 0; i < b.length; i++)
      b[i] = parseInt(h.substr(8 + 2 * i, 2), 16) ^ parseInt(h.substr(2 * (i % 4), 2), 16);
    a.href = "mailto:" + new TextDecoder().decode(b); // never another scheme
    a.removeAttribute("data-tarnwerk");
  }
  ["pointerdown", "keydown", "click", "contextmenu"].forEach(function (type) {
    d.addEventListener(type, reveal, true);
  });
})(document);
