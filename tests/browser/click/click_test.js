'use strict';
// The click links in real browsers. tarnwerk-cli writes the decoder and a table of links into a
// page that a server on 127.0.0.1 sends with the strict policy header; Debian's chromium, driven
// over the DevTools protocol, and jsdom, running the page's scripts and loading its sub-resources,
// are the harvesters; chromium's trusted input is the person. axe-core checks the page inside it.
//
// Usage: node click_test.js <tarnwerk-cli> <folder holding node_modules> <committed decoder>

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const { createRequire } = require('node:module');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { POLICY, serve, startChromium, Tab } = require('./browser.js');

const [cli, modules, committedDecoder] = process.argv.slice(2);
if (!cli || !modules || !committedDecoder) {
  console.error('usage: node click_test.js <tarnwerk-cli> <folder holding node_modules> <committed decoder>');
  process.exit(2);
}
// The test-only libraries come from `npm ci` in the build folder, not from beside this file.
const requireInstalled = createRequire(path.join(path.resolve(modules), 'package.json'));
const CDP = requireInstalled('chrome-remote-interface');
const { JSDOM, ResourceLoader, VirtualConsole } = requireInstalled('jsdom');
const axeSource = fs.readFileSync(requireInstalled.resolve('axe-core/axe.min.js'), 'utf8');

// Never a hang: whatever happens, the run ends (the browser with it, through the after hook or
// with this process's group).
setTimeout(() => {
  console.error('click_test.js: still running after 240 s; stopping');
  process.exit(1);
}, 240000).unref();

function run(...args) {
  return execFileSync(cli, args, { encoding: 'utf8' });
}

// The default label; its hyphen is U+2011, where a line does not break.
const LABEL = 'E\u2011Mail';

// The links of the table, each from `encode --format click`. The URL each must open is the one
// the Mailto page stands for: the href of `encode --format link` as chromium reads it in the same
// page (the oracle), which is written by the engine, not by the click link's code.
const CASES = [
  { what: 'a plain address', args: ['info@example.org'], name: LABEL, by: 'mouse' },
  { what: 'subject and name with quotes, an ampersand and umlauts',
    args: ['kontakt@example.de', '--subject', '"Grüße" & mehr', '--name', 'Müller & "Söhne"'],
    name: 'Müller & "Söhne"', by: 'keyboard', escaped: true },
  { what: 'a name that is the address', args: ['info@example.org', '--name', 'info@example.org'],
    name: LABEL, by: 'keyboard' },
  { what: 'a plus tag and subdomains, with a label',
    args: ['a.b+news@mail.sub.example.co.uk', '--name', 'a.b+news@mail.sub.example.co.uk', '--label',
           'Schreiben Sie uns'], name: 'Schreiben Sie uns', by: 'mouse' },
  { what: 'an internationalised address with a subject', args: ['jürgen@bücher.de', '--subject', 'Über uns'],
    name: LABEL, by: 'mouse' },
  { what: 'a subject with an ampersand and a question mark', args: ['info@example.org', '--subject', 'Grüße & mehr?'],
    name: LABEL, by: 'mouse', escaped: true },
  { what: 'a subject with a hash, a per cent sign, an equals sign and a line break',
    args: ['info@example.org', '--subject', 'Nr. #3 = 50%\r\nBcc: x'], name: LABEL, by: 'keyboard', escaped: true },
  { what: 'a fallback page for visitors without JavaScript',
    args: ['info@example.org', '--subject', 'Hallo Welt', '--fallback', '/kontakt.html'], name: LABEL,
    by: 'mouse', fallback: '/kontakt.html' },
];

const engineArgs = (args) => {
  const kept = [];
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--label' || args[i] === '--fallback') ++i;
    else kept.push(args[i]);
  }
  return kept;
};

// The fields a mail program reads from a mailto: URL: the address, then each field of the query,
// split at "&" and "=" and %-decoded, as RFC 6068 reads them.
function mailFields(href) {
  assert.ok(href.startsWith('mailto:'), href);
  // A "%" that begins no escape is no field a mail program reads as given.
  const decodeURIComponent = (text) => {
    try { return globalThis.decodeURIComponent(text); } catch { return `(not decodable) ${text}`; }
  };
  const rest = href.slice('mailto:'.length);
  const question = rest.indexOf('?');
  const fields = [['to', decodeURIComponent(question < 0 ? rest : rest.slice(0, question))]];
  if (question >= 0) {
    for (const field of rest.slice(question + 1).split('&')) {
      const equals = field.indexOf('=');
      fields.push(equals < 0 ? [decodeURIComponent(field), '']
                             : [decodeURIComponent(field.slice(0, equals)), decodeURIComponent(field.slice(equals + 1))]);
    }
  }
  return fields;
}

// What each case's mail program must get: the address and the subject as given, nothing else.
function fieldsOf(c) {
  const subject = c.args.indexOf('--subject');
  return [['to', c.args[0]], ...(subject < 0 ? [] : [['subject', c.args[subject + 1]]])];
}

let site;
let server;
let cdn; // another origin on 127.0.0.1, as a CDN: the decoder with CORS, and a <base href>'s target
let withCdn; // the site again, its policy allowing scripts from cdn
let browser;
let integrity;
let expected; // the URL each case opens, from the oracle page

function page(title, body, head = '') {
  return `<!DOCTYPE html>\n<html lang="de"><head><meta charset="utf-8"><title>${title}</title>\n` +
         `<link rel="stylesheet" href="/page.css">\n${head}</head>\n<body><main>\n<h1>${title}</h1>\n${body}</main></body></html>\n`;
}

before(async () => {
  site = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwerk-click-site-'));
  fs.writeFileSync(path.join(site, 'tarnwerk-decode.js'), run('decoder'));
  integrity = run('decoder', '--integrity').trim();
  // A tall page: following a fragment that scrolled to the top would show.
  fs.writeFileSync(path.join(site, 'page.css'), 'main { padding-bottom: 3000px; } p { margin: 0 0 600px; }\n');
  const links = CASES.map((c, i) => `<p id="case-${i}">${c.what}: ${run('encode', ...c.args, '--format', 'click').trim()}</p>`);
  const script = `<script src="/tarnwerk-decode.js" integrity="${integrity}" defer></script>\n`;
  fs.writeFileSync(path.join(site, 'links.html'), page('Kontakt', links.join('\n') + '\n', script));
  const oracle = CASES.map((c, i) => `<p id="case-${i}">${run('encode', ...engineArgs(c.args), '--format', 'link').trim()}</p>`);
  fs.writeFileSync(path.join(site, 'oracle.html'), page('Mailto', oracle.join('\n') + '\n'));
  fs.writeFileSync(path.join(site, 'kontakt.html'), page('Kontaktformular', '<p>Ein Formular.</p>\n'));
  server = await serve(site);
  const cdnRoot = path.join(site, 'cdn');
  fs.mkdirSync(cdnRoot);
  fs.writeFileSync(path.join(cdnRoot, 'tarnwerk-decode.js'), run('decoder'));
  cdn = await serve(cdnRoot, { cors: true });
  withCdn = await serve(site, { policy: POLICY.replace("script-src 'self'", `script-src 'self' ${cdn.origin}`) });
  browser = await startChromium();

  const tab = await Tab.open(CDP, browser.port, { record: false });
  await tab.load(`${server.origin}/oracle.html`);
  expected = await tab.evaluate(`Array.from(document.querySelectorAll('main a'), (a) => a.href)`);
  await tab.close(CDP);
  assert.equal(expected.length, CASES.length);
  for (const url of expected) assert.match(url, /^mailto:[^@]+@/, 'the oracle links are mailto: links');
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (cdn) await cdn.close();
  if (withCdn) await withCdn.close();
  if (site) fs.rmSync(site, { recursive: true, force: true });
});

// What a harvester could read out of a document: its serialised form with every attribute, the
// text, and every link's resolved URL. It holds no address, not even escaped: no "@" at all.
const DOCUMENT_AS_READ = `JSON.stringify({
  html: document.documentElement.outerHTML,
  text: document.body.innerText,
  hrefs: Array.from(document.links, (a) => a.href),
})`;

function assertNoAddress(readable, when) {
  for (const forbidden of ['@', '%40', '&#64;', 'mailto']) {
    assert.ok(!readable.toLowerCase().includes(forbidden), `${when}: "${forbidden}" in ${readable.slice(0, 2000)}`);
  }
}

// Runs axe-core inside the page (Runtime.evaluate is not subject to the page's policy).
async function axeViolations(tab) {
  await tab.evaluate(axeSource);
  return tab.evaluate(`axe.run(document).then((r) => r.violations.map((v) => ({
    id: v.id, help: v.help, nodes: v.nodes.map((n) => n.html) })))`);
}

// jsdom as a harvester that runs the page's scripts and loads its sub-resources, then makes the
// events a script can make. Resolves to what it could read before and after, and what it fetched.
async function jsdomReads(url) {
  const fetched = [];
  class RecordingLoader extends ResourceLoader {
    fetch(resource, options) {
      fetched.push(new URL(resource).pathname);
      return super.fetch(resource, options);
    }
  }
  const problems = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (error) => problems.push(`jsdom: ${error.message}`));
  virtualConsole.on('error', (...args) => problems.push(`console.error: ${args.join(' ')}`));
  const dom = await JSDOM.fromURL(url, {
    runScripts: 'dangerously', resources: new RecordingLoader(), pretendToBeVisual: true, virtualConsole,
  });
  const { window } = dom;
  await new Promise((resolve) => (window.document.readyState === 'complete' ? resolve()
                                                                             : window.addEventListener('load', resolve)));
  const read = () => dom.serialize() + window.document.body.textContent +
                     Array.from(window.document.links, (a) => a.href).join(' ');
  const loaded = read();
  for (const a of window.document.querySelectorAll('a')) {
    for (const type of ['pointerdown', 'mousedown', 'contextmenu', 'click'])
      a.dispatchEvent(new window.MouseEvent(type, { bubbles: true, cancelable: true }));
    a.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  }
  const afterEvents = read();
  window.close();
  return { loaded, afterEvents, fetched, problems };
}

async function linksTab() {
  const tab = await Tab.open(CDP, browser.port);
  await tab.load(`${server.origin}/links.html`);
  return tab;
}

test('the decoder is the committed file, under 1 KB, with a true integrity value', () => {
  const printed = Buffer.from(run('decoder'), 'utf8');
  assert.deepEqual(printed, fs.readFileSync(committedDecoder));
  assert.ok(printed.length < 1024, `${printed.length} bytes`);
  assert.equal(integrity, 'sha384-' + crypto.createHash('sha384').update(printed).digest('base64'));
});

test('chromium with no input and with script-made input reveals nothing', async () => {
  const tab = await linksTab();
  assertNoAddress(await tab.evaluate(DOCUMENT_AS_READ), 'after loading');

  // Tab reaches every link, in order; the focus events it causes are trusted and reveal nothing.
  for (let i = 0; i < CASES.length; ++i) {
    await tab.key('Tab');
    assert.equal(await tab.evaluate(`document.activeElement === document.querySelector('#case-${i} a')`), true,
                 `Tab reaches link ${i}`);
  }
  assertNoAddress(await tab.evaluate(DOCUMENT_AS_READ), 'after tabbing through the links');

  // Focus, element.click() and dispatched events are what any script can cause.
  await tab.evaluate(`(() => {
    for (const a of document.querySelectorAll('main a')) {
      a.focus();
      for (const type of ['pointerdown', 'mousedown', 'contextmenu'])
        a.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true }));
      a.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
      a.click();
    }
  })()`);
  assertNoAddress(await tab.evaluate(DOCUMENT_AS_READ), 'after script-made events');
  const activations = await tab.evaluate('window.__recorded.activations');
  assert.equal(activations.length, CASES.length, 'each element.click() activated its link');
  for (const activation of activations) {
    const fallback = CASES[activation.index].fallback;
    assert.equal(activation.trusted, false);
    assert.equal(activation.href, `${server.origin}${fallback || '/links.html#tarnwerk-mail'}`,
                 'an untrusted click follows the fallback');
  }

  assert.deepEqual(await tab.evaluate('window.__recorded.violations'), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});

test('a person\'s press or Enter opens the mailto: URL the Mailto page stands for', async () => {
  const tab = await linksTab();
  for (let i = 0; i < CASES.length; ++i) {
    const selector = `#case-${i} a`;
    if (CASES[i].by === 'mouse') {
      await tab.press(selector);
    } else {
      await tab.evaluate(`document.querySelector('${selector}').focus()`);
      await tab.key('Enter');
    }
    const activations = await tab.evaluate('window.__recorded.activations');
    assert.equal(activations.length, i + 1, `${CASES[i].what}: one activation`);
    // The mail program gets the address and the subject whole: RFC 6068's reading of the URL.
    assert.deepEqual(mailFields(activations[i].href), fieldsOf(CASES[i]), CASES[i].what);
    // Where the subject holds none of & ? # % = and no line break, that is the Mailto page's URL
    // byte for byte (where it does, the Mailto page's own URL splits it, as the desktop program
    // writes it: "&" begins a field there).
    const opened = CASES[i].escaped ? activations[i].href : expected[i];
    if (CASES[i].escaped) assert.notDeepEqual(mailFields(expected[i]), fieldsOf(CASES[i]), 'the Mailto page splits it');
    assert.deepEqual(activations[i], { href: opened, trusted: true, index: i }, CASES[i].what);
    // From now on the link is an ordinary mailto: link: hover and "copy link address" show it.
    const link = await tab.evaluate(`(() => { const a = document.querySelector('${selector}');
      return { href: a.href, stored: a.hasAttribute('data-tarnwerk') }; })()`);
    assert.deepEqual(link, { href: opened, stored: false }, CASES[i].what);
  }
  // The links not yet activated keep nothing readable: only the ones a person used changed.
  assert.deepEqual(await tab.evaluate('window.__recorded.violations'), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});

test('the right mouse button reveals the address for the context menu without opening it', async () => {
  const tab = await linksTab();
  await tab.press('#case-0 a', 'right');
  assert.equal(await tab.evaluate(`document.querySelector('#case-0 a').href`), expected[0]);
  assert.deepEqual(await tab.evaluate('window.__recorded.activations'), []);
  const others = await tab.evaluate(`JSON.stringify(Array.from(document.querySelectorAll('main p:not(#case-0)'),
                                                               (p) => p.outerHTML))`);
  assertNoAddress(others, 'the other links after one was revealed');
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});

test('screen readers and axe-core: each link has its name, and no violation', async () => {
  const tab = await linksTab();
  for (let i = 0; i < CASES.length; ++i) {
    assert.deepEqual(await tab.accessible(`#case-${i} a`), { role: 'link', name: CASES[i].name }, CASES[i].what);
  }
  assert.deepEqual(await axeViolations(tab), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});

test('without JavaScript no address shows, and a link leads to the fallback', async () => {
  const tab = await Tab.open(CDP, browser.port, { record: false, scripts: false });
  await tab.load(`${server.origin}/links.html`);
  assertNoAddress(await tab.evaluate(DOCUMENT_AS_READ), 'without JavaScript');

  // No fallback: the fragment names no element, so the page neither moves nor goes.
  const plain = `#case-${CASES.map((c) => !c.fallback).lastIndexOf(true)} a`;
  await tab.centre(plain);
  const scrolled = await tab.evaluate('window.scrollY');
  assert.ok(scrolled > 0, 'the link is down the page');
  await tab.press(plain);
  assert.deepEqual(await tab.evaluate('({ url: location.href, y: window.scrollY })'),
                   { url: `${server.origin}/links.html#tarnwerk-mail`, y: scrolled });

  const fallback = CASES.findIndex((c) => c.fallback);
  const navigated = tab.client.Page.frameNavigated();
  await tab.press(`#case-${fallback} a`);
  const { frame } = await navigated;
  assert.equal(frame.url, `${server.origin}${CASES[fallback].fallback}`);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});

test('jsdom running the page\'s scripts and loading its sub-resources finds nothing', async () => {
  const read = await jsdomReads(`${server.origin}/links.html`);
  assert.ok(read.fetched.includes('/tarnwerk-decode.js'), `the decoder was loaded: ${read.fetched}`);
  assertNoAddress(read.loaded, 'jsdom after loading');
  assertNoAddress(read.afterEvents, 'jsdom after script-made events');
  assert.deepEqual(read.problems, []);
});

// The addresses of pages/contact-page.html in the order of the page, each as chromium reads the
// href of its mailto: link there (an address in text: "mailto:" and the address).
const CONTACT_URLS = [
  'mailto:info@example.org',
  'mailto:presse@example.org?subject=Anfrage%20%22Gr%C3%BC%C3%9Fe%22&body=Hallo',
  'mailto:a.b+news@mail.sub.example.co.uk',
  'mailto:j%C3%BCrgen@b%C3%BCcher.de',
  'mailto:hi@example.org',
  'mailto:Sales@Example.org',
];

test('a whole page through protect --method click', async () => {
  const source = path.join(__dirname, 'pages', 'contact-page.html');
  const out = path.join(site, 'protected');
  const protect = ['protect', '--method', 'click', '--decoder-url', '/tarnwerk-decode.js'];
  run(...protect, '--out', out, source);
  const page = path.join(out, 'contact-page.html');
  // A second run would change nothing (exit 0, where a change would give 1), and no harvester level
  // of check finds an address (exit 0).
  run(...protect, '--dry-run', page);
  run('check', '--level', '4', page);
  // Level 5 runs a page in a browser with no input; with the decoder beside the page it runs too, and
  // reveals nothing (exit 0, no line).
  const beside = path.join(site, 'beside');
  run('protect', '--method', 'click', '--decoder-url', 'tarnwerk-decode.js', '--out', beside, source);
  fs.copyFileSync(path.join(site, 'tarnwerk-decode.js'), path.join(beside, 'tarnwerk-decode.js'));
  assert.equal(run('check', '--level', '5', path.join(beside, 'contact-page.html')), '');

  const tab = await Tab.open(CDP, browser.port);
  await tab.load(`${server.origin}/protected/contact-page.html`);
  assertNoAddress(await tab.evaluate(DOCUMENT_AS_READ), 'the protected page');
  const count = await tab.evaluate(`document.querySelectorAll('a[data-tarnwerk]').length`);
  assert.equal(count, CONTACT_URLS.length, 'every address became a click link');
  // Each press reveals one link, which loses its stored form: the next press takes the next one.
  for (let i = 0; i < count; ++i) await tab.press('a[data-tarnwerk]');
  const activations = await tab.evaluate('window.__recorded.activations');
  assert.deepEqual(activations.map((a) => a.href), CONTACT_URLS);
  assert.ok(activations.every((a) => a.trusted));
  assert.deepEqual(await tab.evaluate('window.__recorded.violations'), []);
  assert.deepEqual(await axeViolations(tab), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);

  const read = await jsdomReads(`${server.origin}/protected/contact-page.html`);
  assert.ok(read.fetched.includes('/tarnwerk-decode.js'), `the decoder was loaded: ${read.fetched}`);
  assertNoAddress(read.loaded, 'jsdom, the protected page');
  assertNoAddress(read.afterEvents, 'jsdom, the protected page after script-made events');
  assert.deepEqual(read.problems, []);
});

test('several click links of a page have names that tell them apart', async () => {
  const source = path.join(__dirname, 'pages', 'contact-page.html');
  const out = path.join(site, 'named');
  run('protect', '--method', 'click', '--decoder-url', '/tarnwerk-decode.js', '--out', out, source);
  const tab = await Tab.open(CDP, browser.port);
  await tab.load(`${server.origin}/named/contact-page.html`);
  assert.deepEqual(await tab.linkNames(), [`${LABEL}: Allgemeine Fragen`, 'Schreiben Sie der Presse',
                                           `${LABEL}: Newsletter`, `${LABEL}: Buchhandel`, `${LABEL}: Schon geschützt`,
                                           `${LABEL}: Vertrieb`]);
  // The label keeps its hyphen on one line, however narrow the line.
  assert.equal(await tab.evaluate(`(() => { const a = document.querySelector('a[data-tarnwerk]');
    const p = document.createElement('p'); p.append(a.cloneNode(true)); document.querySelector('main').append(p);
    p.style.width = '1px';
    const r = document.createRange(); r.selectNodeContents(p.firstChild); return r.getClientRects().length; })()`), 1);
  assert.deepEqual(await axeViolations(tab), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});

test('a page\'s own listeners, a shadow root and an SVG link do not keep the decoder from a link', async () => {
  const stored = (...args) => /data-tarnwerk="([0-9a-f]+)"/.exec(run('encode', ...args, '--format', 'click'))[1];
  fs.copyFileSync(path.join(__dirname, 'pages', 'hostile-page.js'), path.join(site, 'hostile-page.js'));
  fs.writeFileSync(path.join(site, 'hostile-page.html'), page('Eigene Skripte',
    `<p>Im Schatten: <contact-card data-stored="${stored('geheim@example.org')}"></contact-card></p>\n` +
    `<p>In SVG: <svg width="120" height="40"><a id="in-svg" href="#tarnwerk-mail" data-tarnwerk="${
      stored('schatten@example.org', '--subject', 'Über uns')}"><text x="0" y="30">E-Mail</text></a></svg></p>\n` +
    `<p>Gestoppt: <a id="stopped" href="#tarnwerk-mail" data-tarnwerk="${stored('fremd@example.org')}">E-Mail</a></p>\n`,
    '<script src="/hostile-page.js"></script>\n<script src="/tarnwerk-decode.js" defer></script>\n'));
  const tab = await Tab.open(CDP, browser.port, { record: 'capture' });
  await tab.load(`${server.origin}/hostile-page.html`);
  const inShadow = `document.querySelector('contact-card').shadowRoot.querySelector('a')`;
  await tab.pressElement(inShadow);
  await tab.pressElement(`document.querySelector('#in-svg')`);
  await tab.pressElement(`document.querySelector('#stopped')`);
  await new Promise((done) => setTimeout(done, 100));
  const activations = await tab.evaluate('window.__recorded.activations');
  assert.deepEqual(activations.map((a) => [a.id, a.trusted]), [['in-shadow', true], ['in-svg', true], ['stopped', true]]);
  assert.deepEqual(activations.map((a) => mailFields(a.href)), [
    [['to', 'geheim@example.org']], [['to', 'schatten@example.org'], ['subject', 'Über uns']], [['to', 'fremd@example.org']]]);
  assert.deepEqual(await tab.evaluate('window.__recorded.violations'), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);

  // Enter on the link in the shadow root too; and jsdom, running the scripts, reveals nothing.
  const again = await Tab.open(CDP, browser.port, { record: 'capture' });
  await again.load(`${server.origin}/hostile-page.html`);
  await again.evaluate(`${inShadow}.focus()`);
  await again.key('Enter');
  await new Promise((done) => setTimeout(done, 100));
  assert.deepEqual((await again.evaluate('window.__recorded.activations')).map((a) => mailFields(a.href)),
                   [[['to', 'geheim@example.org']]]);
  assert.deepEqual(again.problems, []);
  await again.close(CDP);
  const read = await jsdomReads(`${server.origin}/hostile-page.html`);
  assertNoAddress(read.loaded, 'jsdom, the page with its own scripts');
  assertNoAddress(read.afterEvents, 'jsdom, the page with its own scripts after script-made events');
  assert.deepEqual(read.problems, []);
});

test('under <base href> the decoder loads from the page\'s own origin and the fallback stays on the page', async () => {
  const source = path.join(site, 'base-page.html');
  fs.writeFileSync(source, fs.readFileSync(path.join(__dirname, 'pages', 'base-page.html'), 'utf8')
    .replace('BASE', cdn.origin));
  const out = path.join(site, 'based');
  run('protect', '--method', 'click', '--decoder-url', '/tarnwerk-decode.js', '--out', out, source);
  const url = `${server.origin}/based/base-page.html`;
  const tab = await Tab.open(CDP, browser.port);
  await tab.load(url);
  assertNoAddress(await tab.evaluate(DOCUMENT_AS_READ), 'the page under <base href>');
  assert.deepEqual(await tab.evaluate(`Array.from(document.querySelectorAll('a[data-tarnwerk]'), (a) => a.href)`),
                   [`${url}#tarnwerk-mail`, `${url}#tarnwerk-mail`]);
  // A script's click follows the fallback: this page's own fragment, not the base's document.
  await tab.evaluate(`document.querySelector('a[data-tarnwerk]').click()`);
  await tab.press('a[data-tarnwerk]');
  await tab.press('a[data-tarnwerk]');
  const activations = await tab.evaluate('window.__recorded.activations');
  assert.deepEqual(activations.map((a) => [a.href, a.trusted]),
                   [[`${url}#tarnwerk-mail`, false], ['mailto:presse@example.org', true], ['mailto:sales@example.org', true]]);
  assert.deepEqual(await tab.linkNames(), [`${LABEL}: Presse`, `${LABEL}: Vertrieb`]);
  assert.deepEqual(await tab.evaluate('window.__recorded.violations'), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});

test('a decoder on another origin is loaded with its integrity', async () => {
  const source = path.join(__dirname, 'pages', 'contact-page.html');
  const out = path.join(site, 'from-cdn');
  run('protect', '--method', 'click', '--decoder-url', `${cdn.origin}/tarnwerk-decode.js`, '--out', out, source);
  const tab = await Tab.open(CDP, browser.port);
  await tab.load(`${withCdn.origin}/from-cdn/contact-page.html`);
  assert.deepEqual(await tab.evaluate(`(() => { const s = document.querySelector('script[src]');
    return [s.src, s.integrity, s.crossOrigin]; })()`), [`${cdn.origin}/tarnwerk-decode.js`, integrity, 'anonymous']);
  await tab.press('a[data-tarnwerk]');
  assert.deepEqual((await tab.evaluate('window.__recorded.activations')).map((a) => a.href), [CONTACT_URLS[0]]);
  assert.deepEqual(await tab.evaluate('window.__recorded.violations'), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});

test('odd places: a second href, a data-tarnwerk of the page\'s own, a split address, code, an apostrophe', async () => {
  const source = path.join(__dirname, 'pages', 'odd-places.html');
  const out = path.join(site, 'odd');
  run('protect', '--method', 'click', '--decoder-url', '/tarnwerk-decode.js', '--out', out, source);
  // No address stands readable in the protected file: not the second href either.
  assert.equal(run('check', path.join(out, 'odd-places.html')), '');
  const tab = await Tab.open(CDP, browser.port);
  await tab.load(`${server.origin}/odd/odd-places.html`);
  const count = await tab.evaluate(`document.querySelectorAll('a[data-tarnwerk]').length`);
  for (let i = 0; i < count; ++i) await tab.press('a[data-tarnwerk]');
  assert.deepEqual((await tab.evaluate('window.__recorded.activations')).map((a) => a.href),
                   ['mailto:zwei@example.org', 'mailto:eigen@example.org', 'mailto:rita.rest@example.org']);
  // Code says what it said, and the address the text goes on with is no link to a part of it.
  assert.deepEqual(await tab.evaluate(`[document.querySelector('code').textContent,
    document.querySelector('main p:last-child').textContent, document.querySelectorAll('code a, main p:last-child a').length]`),
                   ['git config user.email "git@example.org"', "Irisch: o'brien@example.com", 0]);
  assert.deepEqual(await tab.evaluate('window.__recorded.violations'), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});
