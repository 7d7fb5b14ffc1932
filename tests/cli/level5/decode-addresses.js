// Decodes every element with a data-address: the first byte (two hexadecimal digits) is the key,
// each byte after it is a character XOR the key. The element becomes a mail link to the address.
(function () {
  var hidden = document.querySelectorAll("[data-address]");
  for (var i = 0; i < hidden.length; i++) {
    var hex = hidden[i].getAttribute("data-address");
    var key = parseInt(hex.substr(0, 2), 16);
    var address = "";
    for (var n = 2; n < hex.length; n += 2)
      address += String.fromCharCode(parseInt(hex.substr(n, 2), 16) ^ key);
    var link = document.createElement("a");
    link.href = "mailto:" + address;
    link.textContent = address;
    hidden[i].parentNode.replaceChild(link, hidden[i]);
  }
})();
