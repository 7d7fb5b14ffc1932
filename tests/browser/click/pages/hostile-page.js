'use strict';
// A page's own script, loaded before the decoder: it stops every event on the window in the capture
// phase, and puts a click link into the open shadow root of a custom element (its stored form from
// the element's data-stored).
for (const type of ['pointerdown', 'keydown', 'click', 'contextmenu'])
  window.addEventListener(type, (e) => e.stopPropagation(), true);

class ContactCard extends HTMLElement {
  connectedCallback() {
    const root = this.attachShadow({ mode: 'open' });
    const link = document.createElement('a');
    link.href = '#tarnwerk-mail';
    link.id = 'in-shadow';
    link.setAttribute('data-tarnwerk', this.dataset.stored);
    link.textContent = 'E-Mail';
    root.append(link);
  }
}
customElements.define('contact-card', ContactCard);
