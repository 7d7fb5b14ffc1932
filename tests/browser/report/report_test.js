'use strict';
// check --report in a real browser. tarnwerk-cli checks the test fixtures (and two pages whose
// addresses only running them shows) with --json and --report; Debian's chromium loads the report
// from a server on 127.0.0.1 that sends the click links' strict policy, with the report's own
// style and script hashes where that policy has 'self' (a page of one file has no 'self' to load
// from), and from its file as a site's owner opens it. The page loads nothing else, shows no
// console error, exception or violation, axe-core finds nothing, every finding of the run is a
// row with its address marked in its line, its numbers are the JSON summary's, and the rows sort
// by level under a person's presses. A screenshot of it goes to the path given.
//
// Usage: node report_test.js <tarnwerk-cli> <folder holding node_modules> <fixtures> <level5 pages> <screenshot.png>

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const { createRequire } = require('node:module');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { POLICY, serve, startChromium, Tab } = require('../click/browser.js');

const [cli, modules, fixtures, level5, screenshot] = process.argv.slice(2);
if (!cli || !modules || !fixtures || !level5 || !screenshot) {
  console.error('usage: node report_test.js <tarnwerk-cli> <folder holding node_modules> <fixtures> <level5 pages> <screenshot.png>');
  process.exit(2);
}
const requireInstalled = createRequire(path.join(path.resolve(modules), 'package.json'));
const CDP = requireInstalled('chrome-remote-interface');
const axeSource = fs.readFileSync(requireInstalled.resolve('axe-core/axe.min.js'), 'utf8');

setTimeout(() => {
  console.error('report_test.js: still running after 240 s; stopping');
  process.exit(1);
}, 240000).unref();

// Runs check; its exit status is 1 (found) or 2 (the fixtures hold pages it cannot read).
// From the folder above the fixtures, so that the report names them as a run in a checkout does.
const top = path.dirname(path.resolve(fixtures));
function check(...args) {
  try {
    const options = { cwd: top, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] };
    return { status: 0, stdout: execFileSync(path.resolve(cli), ['check', ...args], options) };
  } catch (e) {
    return { status: e.status, stdout: e.stdout };
  }
}

const sha256 = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

let folder;
let server;
let browser;
let html;
let run; // the --json document of the same run

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwerk-report-'));
  const report = path.join(folder, 'report.html');
  const shown = ['address-from-atob.html', 'address-reversed.html'].map((p) => path.relative(top, path.join(level5, p)));
  const result = check('--level', '5', '--json', '--report', report, path.basename(path.resolve(fixtures)), ...shown);
  assert.equal(result.status, 2, 'the fixtures hold two pages check cannot read');
  run = JSON.parse(result.stdout);
  html = fs.readFileSync(report, 'utf8');
  const style = html.match(/<style>([\s\S]*?)<\/style>/)[1];
  const script = html.match(/<script>([\s\S]*?)<\/script>/)[1];
  const policy = POLICY.replace("script-src 'self'", `script-src ${sha256(script)}`)
    .replace("style-src 'self'", `style-src ${sha256(style)}`);
  assert.notEqual(policy, POLICY);
  server = await serve(folder, { policy });
  browser = await startChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// Loads the report in a new tab; resolves to the tab and every URL the page requested.
async function open(url) {
  const tab = await Tab.open(CDP, browser.port);
  const requested = [];
  tab.client.Network.requestWillBeSent(({ request }) => requested.push(request.url));
  await tab.client.Network.enable();
  await tab.client.Emulation.setDeviceMetricsOverride({ width: 1200, height: 1400, deviceScaleFactor: 1, mobile: false });
  await tab.load(url);
  return { tab, requested };
}

test('one file that needs nothing from outside and keeps to the strict policy', async () => {
  assert.doesNotMatch(html.match(/<style>([\s\S]*?)<\/style>/)[1], /url\(|@import/);
  for (const url of [`${server.origin}/report.html`, `file://${path.join(folder, 'report.html')}`]) {
    const { tab, requested } = await open(url);
    assert.deepEqual(requested, [url]);
    // Nothing that could name another resource: no such element, no such attribute.
    assert.deepEqual(await tab.evaluate(`Array.from(document.querySelectorAll('link, img, iframe, object, embed, ' +
      'video, audio, source, use, image, [src], [href], [srcset], [action], [poster], [data]'), (e) => e.outerHTML)`), []);
    assert.deepEqual(tab.problems, [], url);
    assert.deepEqual(await tab.evaluate('window.__recorded.violations'), [], url);
    await tab.close(CDP);
  }
});

test('every finding of the run, with its address marked in its line, and the summary numbers', async () => {
  const { tab } = await open(`${server.origin}/report.html`);
  const rows = await tab.evaluate(`Array.from(document.querySelectorAll('tr.finding'), (row) => ({
    path: row.closest('section.file').querySelector('h3 code').textContent,
    line: row.dataset.line ? Number(row.dataset.line) : null,
    column: row.dataset.column ? Number(row.dataset.column) : null,
    address: row.dataset.address,
    level: Number(row.dataset.level),
    marked: row.querySelector('mark').textContent,
    shown: row.getClientRects().length > 0,
  }))`);
  const expected = run.files.flatMap((f) => f.findings.map((x) => ({
    path: f.path, line: x.line, column: x.column, address: x.address, level: x.level })));
  assert.equal(rows.length, run.summary.findings);
  assert.deepEqual(rows.map(({ marked, shown, ...rest }) => rest), expected);
  for (const row of rows) {
    assert.ok(row.shown && row.marked.length > 0, JSON.stringify(row));
  }
  // The addresses in their lines: an address written plainly is marked whole.
  const plain = rows.filter((r) => r.marked === r.address);
  assert.ok(plain.length >= run.files.flatMap((f) => f.findings).filter((x) => x.level === 0).length / 2);
  const totals = await tab.evaluate(`Object.fromEntries(Array.from(document.querySelectorAll('[data-total]'),
    (e) => [e.dataset.total, Number(e.textContent)]))`);
  assert.deepEqual(totals, run.summary);
  const byLevel = await tab.evaluate(`Array.from(document.querySelectorAll('[data-level-total]'), (e) => Number(e.textContent))`);
  const counted = [0, 1, 2, 3, 4, 5].map((n) => expected.filter((x) => x.level === n).length);
  assert.deepEqual(byLevel, counted);
  assert.ok(counted[5] >= 2, 'the pages only running shows are in it');
  const chart = await tab.evaluate(`(() => { const s = document.querySelector('svg[role=img]');
    return { bars: s.querySelectorAll('rect title').length, desc: s.querySelector('desc').textContent }; })()`);
  assert.ok(chart.bars >= 6, JSON.stringify(chart));
  for (let n = 0; n <= 5; ++n) assert.ok(chart.desc.includes(`Level ${n}: ${counted[n]}.`), chart.desc);
  assert.deepEqual(await axeViolations(tab), []);
  await tab.client.Page.captureScreenshot({ format: 'png' }).then(({ data }) => fs.writeFileSync(screenshot, Buffer.from(data, 'base64')));
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});

async function axeViolations(tab) {
  await tab.evaluate(axeSource);
  return tab.evaluate(`axe.run(document).then((r) => r.violations.map((v) => ({
    id: v.id, help: v.help, nodes: v.nodes.map((n) => n.html) })))`);
}

test('a person sorts a file\'s findings by level, both ways, and back to the order in the file', async () => {
  const { tab } = await open(`${server.origin}/report.html`);
  // The first file whose findings are of more than one level and not in the order of levels.
  const index = await tab.evaluate(`Array.from(document.querySelectorAll('table.findings')).findIndex((t) => {
    const levels = Array.from(t.tBodies[0].rows, (r) => Number(r.dataset.level));
    return levels.some((l, i) => i > 0 && l < levels[i - 1]);
  })`);
  assert.ok(index >= 0);
  const table = `document.querySelectorAll('table.findings')[${index}]`;
  await tab.evaluate(`${table}.id = 'sorted-table'`);
  const order = () => tab.evaluate(`Array.from(${table}.tBodies[0].rows, (r) => [Number(r.dataset.level), Number(r.dataset.order)])`);
  const before = await order();
  await tab.press('#sorted-table th[data-sort=level] button');
  const rising = await order();
  assert.deepEqual(rising, [...before].sort((a, b) => a[0] - b[0] || a[1] - b[1]));
  assert.equal(await tab.evaluate(`${table}.querySelector('th[data-sort=level]').getAttribute('aria-sort')`), 'ascending');
  await tab.press('#sorted-table th[data-sort=level] button');
  assert.deepEqual(await order(), [...before].sort((a, b) => b[0] - a[0] || a[1] - b[1]));
  assert.equal(await tab.evaluate(`${table}.querySelector('th[data-sort=level]').getAttribute('aria-sort')`), 'descending');
  await tab.press('#sorted-table th[data-sort=order] button');
  assert.deepEqual(await order(), before);
  assert.deepEqual(tab.problems, []);
  assert.deepEqual(await tab.evaluate('window.__recorded.violations'), []);
  await tab.close(CDP);
});

test('a clean run: no address, the numbers zero, and still no problem', async () => {
  const clean = path.join(folder, 'clean');
  fs.mkdirSync(clean);
  fs.writeFileSync(path.join(clean, 'index.html'), '<!DOCTYPE html><title>t</title><p>Nothing to see.</p>\n');
  const report = path.join(folder, 'clean.html');
  const result = check('--json', '--report', report, clean);
  assert.equal(result.status, 0);
  const { tab } = await open(`file://${report}`);
  const totals = await tab.evaluate(`Object.fromEntries(Array.from(document.querySelectorAll('[data-total]'),
    (e) => [e.dataset.total, Number(e.textContent)]))`);
  assert.deepEqual(totals, JSON.parse(result.stdout).summary);
  assert.equal(await tab.evaluate(`document.querySelectorAll('tr.finding').length`), 0);
  assert.deepEqual(await axeViolations(tab), []);
  assert.deepEqual(tab.problems, []);
  await tab.close(CDP);
});
