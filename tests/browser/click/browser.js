'use strict';
// What the click links' tests drive: a small web server on 127.0.0.1 that sends the strict policy
// header, and Debian's headless chromium over the DevTools protocol, a tab per page, with trusted
// input (Input.dispatch*), a recorder of activations registered before the page's scripts, and the
// page's exceptions, console errors and policy violations collected.
//
// Chromium is Debian's `chromium` (scripts/setup installs it); TARNWERK_CHROMIUM names another
// binary. A missing browser fails the test, it never skips. Each run has a fresh profile in a
// temporary folder; the sandbox is switched off only for root, where chromium refuses it.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const POLICY = "default-src 'none'; script-src 'self'; style-src 'self'; require-trusted-types-for 'script'";

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css' };

// Serves the files of root on 127.0.0.1 at a free port, each with the policy header (policy: another
// policy; cors: every file readable by any origin, as a CDN sends a script). Resolves to
// { origin, close() }.
function serve(root, { policy = POLICY, cors = false } = {}) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    // An absent favicon would show up as a console error.
    if (url.pathname === '/favicon.ico') {
      response.writeHead(204).end();
      return;
    }
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Security-Policy': policy,
        'Cache-Control': 'no-store',
        ...(cors ? { 'Access-Control-Allow-Origin': '*' } : {}),
      });
      response.end(bytes);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        origin: `http://127.0.0.1:${port}`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
    // The server never keeps the test alive on its own.
    server.unref();
  });
}

function findChromium() {
  const configured = process.env.TARNWERK_CHROMIUM;
  const name = configured || 'chromium';
  const candidates = name.includes('/') ? [name] : (process.env.PATH || '').split(':').map((d) => path.join(d, name));
  const found = candidates.find((file) => {
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return fs.statSync(file).isFile();
    } catch {
      return false;
    }
  });
  if (!found) {
    throw new Error(configured ? `TARNWERK_CHROMIUM=${configured} is not an executable program`
                               : 'chromium is not on PATH (bash scripts/setup installs Debian\'s chromium)');
  }
  return found;
}

// Starts one headless chromium; resolves to { port, close() } once its DevTools port is known.
async function startChromium(timeoutMs = 30000) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwerk-click-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                '--remote-debugging-port=0'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  // A process group of its own, so that closing takes the browser's helper processes with it.
  const child = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr = (stderr + chunk).slice(-4000); });
  let exited = null;
  child.on('exit', (code, signal) => { exited = signal || code; });
  const kill = () => {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
  };
  // However this process ends (a failed assertion, the watchdog), the browser goes with it.
  const killOnExit = () => {
    kill();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  process.once('exit', killOnExit);
  const close = async () => {
    if (exited === null) {
      kill();
      await new Promise((done) => (exited !== null ? done() : child.once('exit', done)));
    }
    process.removeListener('exit', killOnExit);
    fs.rmSync(profile, { recursive: true, force: true });
  };
  const portFile = path.join(profile, 'DevToolsActivePort');
  for (const start = Date.now(); Date.now() - start < timeoutMs;) {
    if (exited !== null) {
      await close();
      throw new Error(`chromium exited (${exited}) before it opened its DevTools port:\n${stderr}`);
    }
    if (fs.existsSync(portFile)) {
      const port = Number(fs.readFileSync(portFile, 'utf8').split('\n')[0]);
      if (port > 0) return { port, close };
    }
    await new Promise((done) => setTimeout(done, 50));
  }
  await close();
  throw new Error(`chromium did not open its DevTools port within ${timeoutMs} ms:\n${stderr}`);
}

// Runs before any script of the page and is not subject to its policy: records each violation and,
// from a window listener in the bubble phase (after every listener of the page), the URL a click
// on a link is about to open, then prevents it so that headless chromium never tries a mail
// program or leaves the page.
const RECORDER = `
  window.__recorded = { violations: [], activations: [] };
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__recorded.violations.push(e.violatedDirective + ' ' + e.blockedURI + ' ' + e.sourceFile + ':' + e.lineNumber));
  window.addEventListener('click', (e) => {
    const link = e.target.closest && e.target.closest('a');
    if (!link) return;
    window.__recorded.activations.push({
      href: link.href, trusted: e.isTrusted, index: Array.prototype.indexOf.call(document.links, link) });
    e.preventDefault();
  });
`;

// The same in the capture phase on the window, registered before any listener of the page: it sees
// a click that a page's own listener stops there, and a link inside a shadow root or in SVG (the
// event's composed path). It records the URL once the event's listeners have all run, which is
// what the browser's activation then opens.
const CAPTURE_RECORDER = `
  window.__recorded = { violations: [], activations: [] };
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__recorded.violations.push(e.violatedDirective + ' ' + e.blockedURI + ' ' + e.sourceFile + ':' + e.lineNumber));
  window.addEventListener('click', (e) => {
    const link = e.composedPath().find((n) => n.localName === 'a');
    if (!link) return;
    e.preventDefault();
    const trusted = e.isTrusted;
    setTimeout(() => {
      const href = link.href && link.href.baseVal !== undefined ? new URL(link.href.baseVal, document.baseURI).href
                                                                 : link.href;
      window.__recorded.activations.push({ href, trusted, id: link.id });
    }, 0);
  }, true);
`;

class Tab {
  constructor(client, target, port) {
    this.client = client;
    this.target = target;
    this.port = port;
    this.problems = []; // exceptions, console errors and warnings, log errors
  }

  // A new tab. record: register the recorder above ('capture': the capture-phase one); scripts:
  // false shows the page as a visitor without JavaScript sees it.
  static async open(CDP, port, { record = true, scripts = true } = {}) {
    const target = await CDP.New({ port, url: 'about:blank' });
    const client = await CDP({ port, target });
    const tab = new Tab(client, target, port);
    const { Page, Runtime, DOM, Log, Emulation } = client;
    Runtime.exceptionThrown(({ exceptionDetails }) =>
      tab.problems.push(`exception: ${exceptionDetails.exception ? exceptionDetails.exception.description
                                                                    : exceptionDetails.text}`));
    Runtime.consoleAPICalled(({ type, args }) => {
      if (type === 'error' || type === 'warning' || type === 'assert')
        tab.problems.push(`console.${type}: ${args.map((a) => a.value ?? a.description).join(' ')}`);
    });
    Log.entryAdded(({ entry }) => {
      if (entry.level === 'error' || entry.level === 'warning') tab.problems.push(`${entry.source} ${entry.level}: ${entry.text}`);
    });
    await Promise.all([Page.enable(), Runtime.enable(), DOM.enable(), Log.enable()]);
    if (record) await Page.addScriptToEvaluateOnNewDocument({ source: record === 'capture' ? CAPTURE_RECORDER : RECORDER });
    if (!scripts) await Emulation.setScriptExecutionDisabled({ value: true });
    // A headless tab has no focus of its own; without it, Tab moves nothing.
    await Emulation.setFocusEmulationEnabled({ enabled: true });
    await Page.bringToFront();
    return tab;
  }

  async load(url) {
    const loaded = this.client.Page.loadEventFired();
    const { errorText } = await this.client.Page.navigate({ url });
    if (errorText) throw new Error(`${url}: ${errorText}`);
    await loaded;
  }

  // The value of a JavaScript expression in the page (promises awaited), as JSON.
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.client.Runtime.evaluate({
      expression, returnByValue: true, awaitPromise: true,
    });
    if (exceptionDetails) {
      throw new Error(`${expression.slice(0, 80)}: ${exceptionDetails.exception ? exceptionDetails.exception.description
                                                                                 : exceptionDetails.text}`);
    }
    return result.value;
  }

  async nodeOf(selector) {
    const { root } = await this.client.DOM.getDocument({ depth: 0 });
    const { nodeId } = await this.client.DOM.querySelector({ nodeId: root.nodeId, selector });
    if (!nodeId) throw new Error(`no element ${selector}`);
    return nodeId;
  }

  // The middle of the element's box, scrolled into view.
  async centre(selector) {
    const nodeId = await this.nodeOf(selector);
    await this.client.DOM.scrollIntoViewIfNeeded({ nodeId });
    const { model } = await this.client.DOM.getBoxModel({ nodeId });
    const q = model.content;
    return { x: (q[0] + q[2] + q[4] + q[6]) / 4, y: (q[1] + q[3] + q[5] + q[7]) / 4 };
  }

  // A person's press and release of a mouse button on the element: trusted events.
  async press(selector, button = 'left') {
    const { x, y } = await this.centre(selector);
    const { Input } = this.client;
    await Input.dispatchMouseEvent({ type: 'mouseMoved', x, y });
    await Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button, buttons: button === 'left' ? 1 : 2, clickCount: 1 });
    await Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button, buttons: 0, clickCount: 1 });
  }

  // The same on the element an expression gives (one inside a shadow root, an SVG element), by the
  // middle of its bounding box.
  async pressElement(expression, button = 'left') {
    const { x, y } = await this.evaluate(`(() => { const e = ${expression}; e.scrollIntoView({ block: 'center' });
      const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
    const { Input } = this.client;
    await Input.dispatchMouseEvent({ type: 'mouseMoved', x, y });
    await Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button, buttons: button === 'left' ? 1 : 2, clickCount: 1 });
    await Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button, buttons: 0, clickCount: 1 });
  }

  // The names of the page's links as the accessibility tree gives them, in the order of the page.
  async linkNames() {
    const { nodes } = await this.client.Accessibility.getFullAXTree();
    return nodes.filter((n) => !n.ignored && n.role && n.role.value === 'link').map((n) => n.name && n.name.value);
  }

  // A person's key press: Tab or Enter.
  async key(name) {
    const codes = { Tab: 9, Enter: 13 };
    const text = name === 'Enter' ? '\r' : undefined;
    const { Input } = this.client;
    await Input.dispatchKeyEvent({ type: 'keyDown', key: name, code: name, windowsVirtualKeyCode: codes[name], text });
    await Input.dispatchKeyEvent({ type: 'keyUp', key: name, code: name, windowsVirtualKeyCode: codes[name] });
  }

  // The name and role the accessibility tree gives the element, as a screen reader reads them.
  async accessible(selector) {
    const nodeId = await this.nodeOf(selector);
    const { nodes } = await this.client.Accessibility.getPartialAXTree({ nodeId, fetchRelatives: false });
    const node = nodes.find((n) => !n.ignored) || nodes[0];
    return { role: node.role && node.role.value, name: node.name && node.name.value };
  }

  async close(CDP) {
    await this.client.close();
    await CDP.Close({ port: this.port, id: this.target.id });
  }
}

module.exports = { POLICY, serve, startChromium, Tab };
