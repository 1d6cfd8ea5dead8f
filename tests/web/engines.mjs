// The three browser engines players use, each driven through the automation
// its own maker ships, behind one small API for the tests and the benchmark:
// Chromium over CDP (playwright-core), Firefox ESR over WebDriver BiDi
// (puppeteer-core) and WebKitGTK's MiniBrowser over classic W3C WebDriver
// (WebKitWebDriver, spoken to over fetch: the dozen requests used here are
// fewer lines than a client library's setup, and selenium-webdriver would
// bring its driver downloader along), in a private Xvfb under openbox, its
// keys sent as real X key events. All three are Debian's; nothing is
// downloaded, and whatever a browser asks of the network goes to a proxy
// here that refuses it and writes it down.
//
//   const browser = await launch('firefox', { viewport: { width: 800, height: 700 } });
//   const tab = await browser.open(url);          // waits for the document
//   await tab.key('down', 'KeyD'); await tab.key('up', 'KeyD');
//   await tab.evaluate((a) => a + 1, 1);          // a function and one argument, or an expression
//   const { width, height, px } = await tab.canvasPixels();  // 0xRRGGBB
//   await tab.collect(); tab.problems;            // console and page errors, where the engine shows them
//   tab.requests;                                 // addresses the page asked for
//   await browser.close();
//
// The Chromium tab also carries playwright's own page, context and CDP
// session (tab.page, tab.context, tab.cdp) for what only Chromium offers.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

export const ENGINES = ['chromium', 'firefox', 'webkit'];

// Debian's browsers; each can be named otherwise through the environment.
const MULTIARCH = { x64: 'x86_64-linux-gnu', arm64: 'aarch64-linux-gnu' }[process.arch] ?? 'x86_64-linux-gnu';
export const BINARIES = {
  chromium: process.env.JUGGLE_CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.JUGGLE_FIREFOX || '/usr/bin/firefox-esr',
  webkit: process.env.JUGGLE_MINIBROWSER || `/usr/lib/${MULTIARCH}/webkit2gtk-4.1/MiniBrowser`,
  webkitDriver: process.env.JUGGLE_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver',
};

export const DEFAULT_VIEWPORT = { width: 800, height: 700 };

// Generous: two cores, and a browser starting under load takes its time.
const START_TIMEOUT = 60000;
const SCRIPT_TIMEOUT = 120000;

// Nothing of Chromium's own reaching out (updates, sync, first-run pages).
const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

// Firefox off the network and quiet: no updates, no studies, no captive-
// portal or connectivity probes. (puppeteer points its remote settings at a
// dummy server; the environment lets it.)
const FIREFOX_PREFS = {
  'app.update.enabled': false,
  'app.normandy.enabled': false,
  'browser.safebrowsing.update.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'toolkit.telemetry.enabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
};

// Firefox as a touch screen: touch events on, and five touch points, which
// is what the page asks before it shows its thumb pads.
const FIREFOX_TOUCH_PREFS = { 'dom.w3c_touch_events.enabled': 1, 'dom.maxtouchpoints.testing.value': 5 };

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A key by its place, as KeyboardEvent.code names it ('KeyW', 'Escape'),
// with the label a US keyboard gives it; or { code, key } as another layout
// labels it.
export function keyOf(k) {
  if (typeof k !== 'string')
    return k;
  const letter = /^Key([A-Z])$/.exec(k);
  if (letter)
    return { code: k, key: letter[1].toLowerCase() };
  const named = { Escape: 'Escape', Space: ' ', F24: 'F24', Enter: 'Enter', Tab: 'Tab' };
  if (!(k in named))
    throw new Error(`no key ${k}`);
  return { code: k, key: named[k] };
}

// The X keysym of a key's label, for xdotool.
const X_KEYSYMS = { Escape: 'Escape', ' ': 'space', Enter: 'Return', F24: 'F24', Tab: 'Tab' };
function xKeysym(k) {
  const { key } = keyOf(k);
  return X_KEYSYMS[key] ?? key;
}

// A function and its one argument as the source of an async function body
// that WebDriver runs and that ends in done({ value }) or done({ error }).
function asyncScript(fn, arg) {
  const call = typeof fn === 'function' ? `(${fn})(${JSON.stringify(arg ?? null)})` : `(${fn})`;
  return `const done = arguments[arguments.length - 1];
    Promise.resolve().then(() => ${call}).then((value) => done({ value: value === undefined ? null : value }),
      (e) => done({ error: String(e && e.stack || e) }));`;
}

// A TCP port free now on 127.0.0.1.
async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Where every browser sends what is not for the page's own host: each
// connection is written down by what it asked for and dropped, so nothing
// leaves the machine, whoever asks.
export async function refusingProxy() {
  const asked = [];
  const server = net.createServer((socket) => {
    socket.once('data', (data) => {
      asked.push(data.toString('latin1').split('\r\n')[0]);
      socket.destroy();
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { port: server.address().port, asked, close: () => new Promise((resolve) => server.close(resolve)) };
}

// A private X server for an engine that needs a display (WebKitGTK): started
// with -displayfd so that it names a free display itself.
async function startXvfb() {
  // -noreset: a layout set by a client that has gone stays.
  const proc = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '2560x1800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let err = '';
  proc.stderr.on('data', (d) => { err += d; });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n'))
        resolve(`:${out.trim()}`);
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}: ${err}`)));
  });
  return { display, stop: () => stopProcess(proc) };
}

function stopProcess(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null)
    return Promise.resolve();
  return new Promise((resolve) => {
    proc.once('exit', resolve);
    proc.kill('SIGTERM');
    setTimeout(() => proc.kill('SIGKILL'), 5000).unref();
  });
}

// Reads a PNG (8 bits a channel, RGB or RGBA, not interlaced), as the
// engines write their screenshots, into 0xRRGGBB values.
export function decodePng(png) {
  let width = 0, height = 0, channels = 0;
  const idat = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      const [depth, colour, , , interlace] = data.subarray(8);
      channels = { 2: 3, 6: 4 }[colour];
      if (depth !== 8 || !channels || interlace)
        throw new Error(`PNG of depth ${depth}, colour type ${colour}, interlace ${interlace}`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0, b = up[i], c = i >= channels ? up[i - channels] : 0;
      let p = line[i];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = p & 255;
    }
  }
  const px = new Uint32Array(width * height);
  for (let i = 0; i < width * height; i++)
    px[i] = (rows[i * channels] << 16) | (rows[i * channels + 1] << 8) | rows[i * channels + 2];
  return { width, height, px };
}

// The part of a decoded picture inside clip (whole CSS pixels at a device
// pixel ratio of 1, as every engine here paints).
function crop(shot, clip) {
  if (!clip)
    return shot;
  const x0 = Math.round(clip.x), y0 = Math.round(clip.y);
  const width = Math.round(clip.width), height = Math.round(clip.height);
  const px = new Uint32Array(width * height);
  for (let y = 0; y < height; y++)
    px.set(shot.px.subarray((y0 + y) * shot.width + x0, (y0 + y) * shot.width + x0 + width), y * width);
  return { width, height, px };
}

// The canvas's pixels read in the page, as 0xRRGGBB, with how many the page
// never drew (still transparent). Runs of equal pixels keep the answer small.
function pageCanvasPixels(id) {
  const canvas = document.getElementById(id);
  const g = canvas.getContext('2d');
  const d = g.getImageData(0, 0, canvas.width, canvas.height).data;
  const runs = [];
  let undrawn = 0;
  for (let i = 0, last = -1, count = 0; i <= d.length; i += 4) {
    const v = i < d.length ? (d[i] << 16) | (d[i + 1] << 8) | d[i + 2] : -2;
    if (i < d.length && d[i + 3] !== 255)
      undrawn++;
    if (v !== last && count) {
      runs.push(count, last);
      count = 0;
    }
    last = v;
    count++;
  }
  return { width: canvas.width, height: canvas.height, runs, undrawn };
}

// What every engine's tab offers, built on a few engine-specific steps.
class Tab {
  constructor(browser) {
    this.browser = browser;
    // Console errors, page errors and requests seen, where the engine lets
    // a driver see them.
    this.problems = [];
  }

  async keys(type, list) {
    for (const k of list)
      await this.key(type, k);
  }

  // A key sent down and up in one go, as an on-screen keyboard or a quick
  // finger does: its two events reach the page together.
  tap(k) {
    return Promise.all([this.key('down', k), this.key('up', k)]);
  }

  // Brings in what the page noted itself where the driver cannot watch it.
  async collect() {}

  // Watches a document the page loaded on its own (Play again) where the
  // page notes its own errors.
  async watch() {}

  async canvasPixels(id = 'canvas') {
    const { width, height, runs, undrawn } = await this.evaluate(pageCanvasPixels, id);
    const px = new Uint32Array(width * height);
    for (let i = 0, at = 0; i < runs.length; i += 2) {
      px.fill(runs[i + 1], at, at + runs[i]);
      at += runs[i];
    }
    return { width, height, px, undrawn };
  }

  // Waits for the document to be parsed, for engines whose navigation
  // returns earlier.
  async waitForDocument(timeout = START_TIMEOUT) {
    const end = Date.now() + timeout;
    while (Date.now() < end) {
      try {
        if (await this.evaluate('document.readyState !== "loading" && location.href !== "about:blank"'))
          return;
      } catch {
        // The old document went away under the script: try the new one.
      }
      await sleep(50);
    }
    throw new Error('the page never loaded');
  }
}

// Chromium through playwright-core: a context of its own per tab, so that
// each can be a different device.
class ChromiumTab extends Tab {
  static async open(browser, device) {
    const context = browser.persistent ?? await browser.native.newContext(device);
    const page = (browser.persistent && context.pages()[0]) || await context.newPage();
    const tab = new ChromiumTab(browser);
    tab.context = context;
    tab.page = page;
    tab.cdp = await context.newCDPSession(page);
    page.on('console', (m) => {
      if (m.type() === 'error')
        tab.problems.push(`console error: ${m.text()}`);
    });
    page.on('pageerror', (e) => tab.problems.push(`page error: ${e.message}`));
    page.on('crash', () => tab.problems.push('the page crashed'));
    context.on('request', (r) => tab.requests.push(r.url()));
    context.on('serviceworker', (worker) => worker.on('console', (m) => {
      if (m.type() === 'error')
        tab.problems.push(`worker console error: ${m.text()}`);
    }));
    return tab;
  }

  requests = [];

  goto(url) {
    return this.page.goto(url, { waitUntil: 'commit' });
  }

  reload() {
    return this.page.reload({ waitUntil: 'commit' });
  }

  evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
  }

  beforeLoad(fn) {
    return this.page.addInitScript(fn);
  }

  // As Windows numbers keys: by their label. What is given beside code and
  // key (text, windowsVirtualKeyCode) is sent as it is.
  key(type, k) {
    const { code, key, ...given } = keyOf(k);
    const vk = /^[a-z]$/.test(key) ? key.toUpperCase().charCodeAt(0) :
      { Escape: 27, F24: 135, ' ': 32, Enter: 13, Tab: 9 }[key];
    return this.cdp.send('Input.dispatchKeyEvent', {
      type: type === 'down' ? 'keyDown' : 'keyUp', code, key, windowsVirtualKeyCode: vk, ...given,
    });
  }

  click(x, y) {
    return this.page.mouse.click(x, y);
  }

  setViewport(size) {
    return this.page.setViewportSize(size);
  }

  async screenshot(clip) {
    return decodePng(await this.page.screenshot(clip ? { clip } : {}));
  }

  async newTab() {
    const page = await this.context.newPage();
    await page.bringToFront();
    return { close: () => page.close() };
  }

  bringToFront() {
    return this.page.bringToFront();
  }

  touch(type, points) {
    const t = { start: 'touchStart', move: 'touchMove', end: 'touchEnd', cancel: 'touchCancel' }[type];
    return this.cdp.send('Input.dispatchTouchEvent', { type: t, touchPoints: points });
  }

  setOffline(offline) {
    return this.context.setOffline(offline);
  }

  close() {
    return this.browser.persistent ? null : this.context.close();
  }
}

// Firefox through puppeteer-core over WebDriver BiDi: one tab a page, all in
// the browser's one profile.
class FirefoxTab extends Tab {
  static async open(browser, page) {
    const tab = new FirefoxTab(browser);
    tab.page = page;
    page.on('console', (m) => {
      if (m.type() === 'error')
        tab.problems.push(`console error: ${m.text()}`);
    });
    page.on('pageerror', (e) => tab.problems.push(`page error: ${e.message}`));
    page.on('request', (r) => tab.requests.push(r.url()));
    tab.fingers = new Map();
    return tab;
  }

  requests = [];

  async goto(url) {
    await this.page.goto(url, { waitUntil: 'domcontentloaded', timeout: START_TIMEOUT });
  }

  async reload() {
    await this.page.reload({ waitUntil: 'domcontentloaded', timeout: START_TIMEOUT });
  }

  evaluate(fn, arg) {
    return typeof fn === 'function' ? this.page.evaluate(fn, arg) : this.page.evaluate(fn);
  }

  beforeLoad(fn) {
    return this.page.evaluateOnNewDocument(fn);
  }

  // Puppeteer names keys by their US-keyboard place; Firefox's WebDriver
  // places a key by the character it types, on a US keyboard.
  key(type, k) {
    const { code } = keyOf(k);
    return type === 'down' ? this.page.keyboard.down(code) : this.page.keyboard.up(code);
  }

  // Down and up in one WebDriver action.
  tap(k) {
    return this.page.keyboard.press(keyOf(k).code);
  }

  click(x, y) {
    return this.page.mouse.click(x, y);
  }

  setViewport(size) {
    return this.page.setViewport({ ...this.page.viewport(), ...size });
  }

  async screenshot(clip) {
    return decodePng(Buffer.from(await this.page.screenshot(clip ? { clip } : {})));
  }

  async newTab() {
    const page = await this.browser.native.newPage();
    await page.bringToFront();
    return { close: () => page.close() };
  }

  bringToFront() {
    return this.page.bringToFront();
  }

  // Fingers as { id, x, y }; BiDi gives each finger a pointer of its own.
  async touch(type, points) {
    for (const { id, x, y } of points) {
      if (type === 'start') {
        this.fingers.set(id, await this.page.touchscreen.touchStart(x, y));
      } else if (type === 'move') {
        await this.fingers.get(id).move(x, y);
      } else if (type === 'end') {
        await this.fingers.get(id).end();
        this.fingers.delete(id);
      } else {
        throw new Error(`Firefox's WebDriver has no touch ${type}`);
      }
    }
  }

  close() {
    return this.page.close();
  }
}

// A W3C WebDriver session, as much of it as the tests use.
class WebDriver {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async connect(base, capabilities, timeout = START_TIMEOUT) {
    const end = Date.now() + timeout;
    for (;;) {
      try {
        const { sessionId } = await WebDriver.request(base, 'POST', '/session', { capabilities },
          AbortSignal.timeout(Math.max(end - Date.now(), 1)));
        return new WebDriver(base, sessionId);
      } catch (e) {
        // The driver may not listen yet.
        if (e.webdriver || Date.now() >= end)
          throw new Error(`WebKitWebDriver started no MiniBrowser in ${timeout / 1000} s: ${e.message}`);
        await sleep(200);
      }
    }
  }

  static async request(base, method, url, body, signal = undefined) {
    const res = await fetch(base + url, {
      method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
    const { value } = await res.json();
    if (!res.ok) {
      const e = new Error(`WebDriver ${method} ${url}: ${value?.error}: ${value?.message}`);
      e.webdriver = value;
      throw e;
    }
    return value;
  }

  send(method, url, body) {
    return WebDriver.request(this.base, method, `/session/${this.id}${url}`, body);
  }
}

// WebKit's MiniBrowser through WebKitWebDriver: one top-level window a tab,
// reached by switching the session to it.
class WebKitTab extends Tab {
  static async open(browser, handle, viewport) {
    const tab = new WebKitTab(browser);
    tab.handle = handle;
    tab.driver = browser.driver;
    await tab.focus();
    await tab.setViewport(viewport);
    return tab;
  }

  // Its driver shows neither the console (see watchErrors) nor the network:
  // what the page asks of the network is what reached the refusing proxy
  // (MiniBrowser itself asks nothing).
  get requests() {
    return this.browser.proxy.asked.map((line) => line.split(' ')[1]);
  }

  async focus() {
    if (this.browser.current !== this.handle) {
      await this.driver.send('POST', '/window', { handle: this.handle });
      this.browser.current = this.handle;
    }
  }

  async goto(url) {
    await this.focus();
    await this.driver.send('POST', '/url', { url });
    await this.waitForDocument();
    await this.watch();
  }

  async reload() {
    await this.collect();
    await this.focus();
    await this.driver.send('POST', '/refresh', {});
    await this.waitForDocument();
    await this.watch();
  }

  // The driver shows no console and runs no script before the page's own;
  // MiniBrowser's setting that writes the console out
  // (--enable-write-console-messages-to-stdout) does so for a page it opens
  // itself, not for those its driver opens (WebKitGTK 2.50). So from the
  // moment the page has loaded, the page itself notes its errors and console
  // errors for collect(); an error before that is not seen.
  watch() {
    return this.evaluate(() => {
      const seen = (window.__juggleErrors = []);
      addEventListener('error', (e) => seen.push(`page error: ${e.message}`));
      addEventListener('unhandledrejection', (e) => seen.push(`page error: ${e.reason}`));
      const error = console.error;
      console.error = (...args) => {
        seen.push(`console error: ${args.join(' ')}`);
        error.apply(console, args);
      };
    });
  }

  // A page that cannot be read, or a document nobody watched (loaded anew
  // on its own), fails: its errors went unseen, which is not none.
  async collect() {
    const seen = await this.evaluate(() => window.__juggleErrors?.splice(0) ?? null);
    if (!seen)
      throw new Error('WebKit: the page loaded a document whose errors nobody watched');
    this.problems.push(...seen);
  }

  async evaluate(fn, arg) {
    await this.focus();
    const { value, error } = await this.driver.send('POST', '/execute/async', { script: asyncScript(fn, arg), args: [] });
    if (error)
      throw new Error(`in the page: ${error}`);
    return value;
  }

  beforeLoad() {
    throw new Error('classic WebDriver runs no script before the page\'s own');
  }

  async actions(actions) {
    await this.focus();
    await this.driver.send('POST', '/actions', { actions });
  }

  // Real key events from the X server (XTEST, through xdotool) to the
  // window with the focus: WebKitGTK's WebDriver key actions send a key-up
  // for the last key pressed only, and a key held before it stays down for
  // good. The X server's layout gives each key its place.
  key(type, k) {
    return this.keys(type, [k]);
  }

  async keys(type, list) {
    await this.xdotool(type === 'down' ? 'keydown' : 'keyup', list);
  }

  tap(k) {
    return this.xdotool('key', [k]);
  }

  xdotool(command, list) {
    // xdotool waits 12 ms between keys unless told not to: a chord comes at once.
    return new Promise((resolve, reject) => execFile('xdotool', [command, '--delay', '0', ...list.map(xKeysym)],
      { env: { ...process.env, DISPLAY: this.browser.display } }, (e) => (e ? reject(e) : resolve())));
  }

  click(x, y) {
    return this.actions([{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0 },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
    }]);
  }

  // The window is sized so that its page gets the size asked for, whatever
  // the browser's own bars take.
  async setViewport({ width, height }) {
    await this.focus();
    let rect = { width, height };
    for (let i = 0; i < 3; i++) {
      await this.driver.send('POST', '/window/rect', rect);
      const inner = await this.evaluate('({ w: innerWidth, h: innerHeight })');
      if (inner.w === width && inner.h === height)
        return;
      const now = await this.driver.send('GET', '/window/rect');
      rect = { width: now.width + width - inner.w, height: now.height + height - inner.h };
    }
  }

  async screenshot(clip) {
    await this.focus();
    return crop(decodePng(Buffer.from(await this.driver.send('GET', '/screenshot'), 'base64')), clip);
  }

  // Another window takes the focus when this one is minimized (the window
  // manager gives the focus to the next window), as when a player switches
  // away; MiniBrowser's windows cannot be raised over each other.
  async newTab() {
    const { handle } = await this.driver.send('POST', '/window/new', { type: 'window' });
    this.browser.current = null;
    await this.focus();
    await this.driver.send('POST', '/window/minimize', {});
    return {
      close: async () => {
        await this.driver.send('POST', '/window', { handle });
        await this.driver.send('DELETE', '/window');
        this.browser.current = null;
      },
    };
  }

  // Setting its size restores a minimized window, with the focus, which
  // the window manager hands over a moment later.
  async bringToFront() {
    await this.focus();
    const { width, height } = await this.driver.send('GET', '/window/rect');
    await this.driver.send('POST', '/window/rect', { width, height });
    const end = Date.now() + START_TIMEOUT / 6;
    while (!(await this.evaluate(() => document.hasFocus())) && Date.now() < end)
      await sleep(50);
  }

  touch() {
    throw new Error('WebKitGTK on a desktop has no touch screen to drive');
  }

  close() {
    return null;
  }
}

// The engine started, with its tabs; close() ends everything it started.
class Browser {
  constructor(engine) {
    this.engine = engine;
    this.tabs = [];
    this.cleanups = [];
  }

  // A new tab on this viewport (or a device of playwright's: viewport,
  // isMobile, hasTouch, deviceScaleFactor), with url opened if given.
  async open(url = null, device = { viewport: this.viewport }) {
    const tab = await this.newTab(device);
    this.tabs.push(tab);
    if (url)
      await tab.goto(url);
    return tab;
  }

  // What the browser asked of the network outside the page's own host.
  get strayRequests() {
    return this.proxy.asked;
  }

  async close() {
    for (const cleanup of this.cleanups.reverse()) {
      try {
        await cleanup();
      } catch {
        // Already gone.
      }
    }
  }
}

// Starts an engine ('chromium', 'firefox' or 'webkit'). Options:
//   viewport  the page's size in CSS pixels (default 800x700);
//   touch     a touch screen (Chromium's phone emulation; Firefox's touch
//             preferences; WebKit has none);
//   profile   a folder for the browser's profile, kept as a player's is
//             (Chromium calls nothing installable without one);
//   direct    host:port reached directly, not through the refusing proxy;
//   keyboard  an X keyboard layout ('fr') for an engine that reads the X
//             server's keyboard (WebKitGTK: a key sent as the character it
//             types lands on that character's place in the layout);
//   chromiumArgs  more of Chromium's command-line flags (the soak's
//             collector and memory figures), for Chromium alone.
export async function launch(engine, { viewport = DEFAULT_VIEWPORT, touch = false, profile = null, direct = null,
  keyboard = null, chromiumArgs = [] } = {}) {
  const browser = new Browser(engine);
  browser.viewport = viewport;
  browser.proxy = await refusingProxy();
  browser.cleanups.push(() => browser.proxy.close());
  const proxy = `127.0.0.1:${browser.proxy.port}`;
  // Once more if the browser did not start: on a loaded machine
  // WebKitWebDriver once waited five minutes for a MiniBrowser that never
  // came.
  for (let attempt = 1; ; attempt++) {
    const started = browser.cleanups.length;
    try {
      await LAUNCHERS[engine](browser, { viewport, touch, profile, direct, proxy, keyboard, chromiumArgs });
      return browser;
    } catch (e) {
      for (const cleanup of browser.cleanups.splice(started).reverse())
        await Promise.resolve().then(cleanup).catch(() => {});
      if (attempt === 2) {
        await browser.close();
        throw e;
      }
      // Said, so that a browser that needs a second start is seen.
      console.error(`${engine} did not start (${e.message}); starting it once more`);
    }
  }
}

const LAUNCHERS = {
  async chromium(browser, { profile, direct, proxy, viewport, touch, chromiumArgs }) {
    const args = [...CHROMIUM_ARGS, `--proxy-server=http://${proxy}`,
      `--proxy-bypass-list=<-loopback>${direct ? `;${direct}` : ''}`, ...chromiumArgs];
    const options = { executablePath: BINARIES.chromium, headless: true, args };
    if (profile) {
      browser.persistent = await chromium.launchPersistentContext(profile, { ...options, viewport, hasTouch: touch });
      browser.cleanups.push(() => browser.persistent.close());
    } else {
      browser.native = await chromium.launch(options);
      browser.cleanups.push(() => browser.native.close());
    }
    browser.newTab = (device) => ChromiumTab.open(browser, device);
  },

  async firefox(browser, { profile, direct, proxy, viewport, touch }) {
    const [host, port] = proxy.split(':');
    const userDataDir = profile ?? mkdtempSync(path.join(tmpdir(), 'juggle-firefox-'));
    if (!profile)
      browser.cleanups.push(() => rmSync(userDataDir, { recursive: true, force: true }));
    browser.native = await puppeteer.launch({
      browser: 'firefox', executablePath: BINARIES.firefox, headless: true, userDataDir, timeout: START_TIMEOUT,
      protocolTimeout: SCRIPT_TIMEOUT,
      // Else Firefox keeps its own remote settings server, refused and asked
      // again and again.
      env: { ...process.env, MOZ_REMOTE_SETTINGS_DEVTOOLS: '1' },
      defaultViewport: { ...viewport, ...(touch ? { isMobile: true, hasTouch: true } : {}) },
      extraPrefsFirefox: {
        ...FIREFOX_PREFS, ...(touch ? FIREFOX_TOUCH_PREFS : {}),
        'network.proxy.type': 1, 'network.proxy.http': host, 'network.proxy.http_port': Number(port),
        'network.proxy.ssl': host, 'network.proxy.ssl_port': Number(port), 'network.proxy.allow_hijacking_localhost': true,
        'network.proxy.no_proxies_on': direct ?? '',
      },
    });
    browser.cleanups.push(() => browser.native.close());
    // Not the tab Firefox starts with: that one never gets the focus back
    // once it has lost it, where a tab opened later does.
    browser.newTab = async (device) => {
      const page = await browser.native.newPage();
      if (device?.viewport)
        await page.setViewport({ ...page.viewport(), ...device.viewport });
      return FirefoxTab.open(browser, page);
    };
  },

  async webkit(browser, { direct, proxy, viewport, keyboard }) {
    const x = await startXvfb();
    browser.cleanups.push(x.stop);
    browser.display = x.display;
    if (keyboard)
      execFileSync('setxkbmap', ['-display', x.display, keyboard]);
    // A window manager gives the focus to a window and takes it away, as on
    // a player's desktop.
    const wm = spawn('openbox', [], { env: { ...process.env, DISPLAY: x.display }, stdio: 'ignore' });
    browser.cleanups.push(() => stopProcess(wm));
    const port = await freePort();
    const env = { ...process.env, DISPLAY: x.display };
    // Its bubblewrap sandbox cannot start as root in a container.
    if (process.getuid?.() === 0)
      env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
    // WebKitGTK 2.50's DMA-BUF renderer on Mesa's software GL corrupts the
    // web process's heap: any page that paints a canvas every 10 ms, this
    // game's or a bare putImageData loop, lost its web process (glibc's
    // "unaligned tcache chunk", or a trap) in 3 to 4 of 8 fifteen-second
    // runs; with the older shared-memory path 0 of 14. Compositing, the
    // canvas and the page's own work stay what every WebKit does.
    env.WEBKIT_DISABLE_DMABUF_RENDERER = '1';
    const driver = spawn(BINARIES.webkitDriver, [`--port=${port}`], { env, stdio: 'ignore' });
    browser.cleanups.push(() => stopProcess(driver));
    browser.driver = await WebDriver.connect(`http://127.0.0.1:${port}`, {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: BINARIES.webkit, args: ['--automation'] },
        pageLoadStrategy: 'eager',
        proxy: { proxyType: 'manual', httpProxy: proxy, sslProxy: proxy, noProxy: direct ? [direct] : [] },
      },
    });
    browser.cleanups.push(() => browser.driver.send('DELETE', ''));
    await browser.driver.send('POST', '/timeouts', { script: SCRIPT_TIMEOUT, pageLoad: START_TIMEOUT });
    const first = await browser.driver.send('GET', '/window');
    browser.newTab = async (device) => {
      let handle = first;
      if (browser.tabs.length) {
        ({ handle } = await browser.driver.send('POST', '/window/new', { type: 'window' }));
      }
      return WebKitTab.open(browser, handle, device?.viewport ?? viewport);
    };
  },
};
