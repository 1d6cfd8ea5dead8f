// The game's page in a real browser engine (JUGGLE_ENGINE: chromium, the
// default, firefox or webkit; see engines.mjs), read through its canvas's
// real pixels and driven by real key and touch events. Shared by the
// end-to-end, app, touch and soak tests.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { BINARIES, ENGINES, decodePng, keyOf, launch as launchEngine } from './engines.mjs';

export { decodePng };
export const ENGINE = process.env.JUGGLE_ENGINE || 'chromium';
if (!ENGINES.includes(ENGINE))
  throw new Error(`JUGGLE_ENGINE must be one of ${ENGINES.join(', ')}`);
export const PAGE_FILE = process.env.JUGGLE_PAGE;
export const CHROMIUM = BINARIES.chromium;
if (!PAGE_FILE)
  throw new Error('JUGGLE_PAGE must name the built page (build/web/juggle-<version>.html)');
export const PAGE_URL = pathToFileURL(PAGE_FILE).href;

export const W = 640, H = 480;
export const DISC_R = 20;
export const GREY = 0xaaaaaa; // palette 7: the hands

// Allegro's default palette entries, widened from 6 bits as the driver does.
const widen = (c) => (c << 2) | (c >> 4);
const rgb6 = (r, g, b) => (widen(r) << 16) | (widen(g) << 8) | widen(b);
// Emscripten's rand() before any srand() draws colours 1, 12, 6, 6, 4 for
// balls 0..4, the same on every run.
export const BALL_RGB = [rgb6(0, 0, 42), rgb6(63, 21, 21), rgb6(42, 21, 0), rgb6(42, 21, 0),
  rgb6(42, 0, 0)];

// All sixteen colours the game can draw with (black, the hands, the balls'
// 1..15), Allegro's default palette widened.
export const PALETTE16 = [[0, 0, 0], [0, 0, 42], [0, 42, 0], [0, 42, 42], [42, 0, 0], [42, 0, 42],
  [42, 21, 0], [42, 42, 42], [21, 21, 21], [21, 21, 63], [21, 63, 21], [21, 63, 63], [63, 21, 21],
  [63, 21, 63], [63, 63, 21], [63, 63, 63]].map(([r, g, b]) => rgb6(r, g, b));

export const LEFT_START = { x: 180, y: 380 };
export const RIGHT_START = { x: 420, y: 380 };

// Generous: two cores, shared with builds, and each capture slows the game.
export const START_TIMEOUT = 30000;
export const MOVE_TIMEOUT = 10000;

// The screens the page is opened on, as browser contexts. A phone as
// Chromium's own emulation has one: touch, a mobile viewport, about 2.6
// device pixels to a CSS pixel.
export const DESKTOP = { viewport: { width: 800, height: 700 } };
const PHONE = { deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
export const PHONE_PORTRAIT = { ...PHONE, viewport: { width: 412, height: 915 } };
export const PHONE_LANDSCAPE = { ...PHONE, viewport: { width: 915, height: 412 } };
export const TABLET = { deviceScaleFactor: 2, isMobile: true, hasTouch: true, viewport: { width: 1180, height: 820 } };

// The engine under test, started for a screen like device: Firefox is a
// touch screen only when started as one. Options as engines.mjs's launch.
export function launch(device = DESKTOP, options = {}) {
  return launchEngine(ENGINE, { viewport: device.viewport, touch: !!device.hasTouch, ...options });
}

// Runs body with a fresh browser, closed whatever happens.
export async function withBrowser(body, device = DESKTOP, options = {}) {
  const browser = await launch(device, options);
  try {
    return await body(browser);
  } finally {
    await browser.close();
  }
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls probe every pause ms until it returns something truthy, which is
// returned; undefined once timeout ms have passed without.
export async function waitUntil(probe, timeout, pause = 50) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await probe();
    if (v)
      return v;
    if (Date.now() >= end)
      return undefined;
    await sleep(pause);
  }
}

// One capture of the canvas as 0xRRGGBB values, with the number of pixels
// the page never drew (still transparent).
export class Shot {
  constructor(px, undrawn = 0, time = 0) {
    this.px = px;
    this.undrawn = undrawn;
    this.time = time;
  }

  static fromRuns({ runs, undrawn, time }) {
    const px = new Uint32Array(W * H);
    for (let i = 0; i < runs.length; i += 4)
      px.fill(runs[i + 3], runs[i] * W + runs[i + 1], runs[i] * W + runs[i + 1] + runs[i + 2]);
    return new Shot(px, undrawn, time);
  }

  at(x, y) {
    return this.px[y * W + x];
  }

  has(rgb) {
    return this.px.includes(rgb);
  }

  // Every colour shown but black.
  colours() {
    return new Set(this.px.filter((p) => p !== 0));
  }

  // Drawn centre of a radius-20 disc of this colour inside the box, or null:
  // its bounding box must be 41x41, or cut by the box's edges (at most the
  // canvas), and its shape mirror-symmetric about the centre.
  disc(rgb, x0 = 0, y0 = 0, x1 = W - 1, y1 = H - 1) {
    let minx = x1 + 1, maxx = x0 - 1, miny = y1 + 1, maxy = y0 - 1;
    for (let y = y0; y <= y1; y++)
      for (let x = x0; x <= x1; x++)
        if (this.px[y * W + x] === rgb) {
          if (x < minx) minx = x;
          if (x > maxx) maxx = x;
          if (y < miny) miny = y;
          if (y > maxy) maxy = y;
        }
    if (maxx < minx)
      return null;
    // A disc at an edge is cut: measure from its other side.
    const cx = minx > x0 ? minx + DISC_R : maxx - DISC_R;
    const cy = miny > y0 ? miny + DISC_R : maxy - DISC_R;
    if (minx !== Math.max(cx - DISC_R, x0) || maxx !== Math.min(cx + DISC_R, x1) ||
        miny !== Math.max(cy - DISC_R, y0) || maxy !== Math.min(cy + DISC_R, y1))
      return null;
    const on = (x, y) => (x < x0 || y < y0 || x > x1 || y > y1 ? -1 : this.px[y * W + x] === rgb ? 1 : 0);
    for (let dy = 0; dy <= DISC_R; dy++)
      for (let dx = 0; dx <= DISC_R; dx++) {
        let seen = -1;
        for (const m of [on(cx + dx, cy + dy), on(cx - dx, cy + dy), on(cx + dx, cy - dy), on(cx - dx, cy - dy)])
          if (m >= 0) {
            if (seen >= 0 && m !== seen)
              return null;
            seen = m;
          }
      }
    return { x: cx, y: cy };
  }

  // Each colour shown, with the box it spans: what a failure shows.
  describe() {
    const boxes = new Map();
    for (let i = 0; i < W * H; i++) {
      const p = this.px[i];
      if (p === 0)
        continue;
      const x = i % W, y = Math.floor(i / W);
      const b = boxes.get(p) ?? { minx: x, maxx: x, miny: y, maxy: y, n: 0 };
      b.minx = Math.min(b.minx, x);
      b.maxx = Math.max(b.maxx, x);
      b.miny = Math.min(b.miny, y);
      b.maxy = Math.max(b.maxy, y);
      b.n++;
      boxes.set(p, b);
    }
    return [...boxes].map(([p, b]) =>
      `${p.toString(16).padStart(6, '0')}: ${b.n} px in ${b.minx}..${b.maxx} x ${b.miny}..${b.maxy}`).join('; ') || 'all black';
  }

  // The hands can only be in the lower part of their own halves (their
  // centres keep to y 180..460), which is how they are told from a grey ball
  // elsewhere. At their middle limits both reach column 320, so neither box
  // takes it in.
  leftHand() {
    return this.disc(GREY, 0, 140, 319, H - 1);
  }

  rightHand() {
    return this.disc(GREY, 321, 140, W - 1, H - 1);
  }
}

const same = (a, b) => a !== null && b !== null && a.x === b.x && a.y === b.y;

// Both hands show whole, at these drawn centres.
export function handsAt(shot, left, right) {
  return same(shot.leftHand(), left) && same(shot.rightHand(), right);
}

// Ball 0's flight frame for a drawn centre on its free path, or -1. Free
// until frame 72, when it meets the right hand at its start place.
export function flightFrame(c) {
  for (let n = 0; n < 72; n++) {
    const x = 320 + 1.5 * n, y = 100 + 0.05 * n * (n + 1);
    if (Math.trunc(x - 20) === c.x && Math.abs(Math.trunc(y - 20) - c.y) <= 1)
      return n;
  }
  return -1;
}

// Offsets from the centre covered by Allegro's circlefill of this radius:
// its midpoint circle, row by row, as half-widths of rows -r..r.
export function circleRows(r) {
  const half = new Array(2 * r + 1).fill(-1);
  const fill = (dy, w) => { half[dy + r] = Math.max(half[dy + r], w); };
  let cx = 0, cy = r, df = 1 - r, dE = 3, dSE = -2 * r + 5;
  do {
    fill(-cx, cy);
    fill(cx, cy);
    if (df < 0) {
      df += dE;
      dE += 2;
      dSE += 2;
    } else {
      if (cx !== cy) {
        fill(-cy, cx);
        fill(cy, cx);
      }
      df += dSE;
      dE += 2;
      dSE += 4;
      cy--;
    }
    cx++;
  } while (cx <= cy);
  return half;
}

// The page's side of a capture. createImageBitmap copies the canvas at once
// and cheaply; reading the copy's pixels costs milliseconds, so a film keeps
// its copies and reads them only once recording is over. Each capture comes
// back as runs of equal non-black pixels (y, x, length, rgb), a few hundred
// numbers for a frame of discs.
async function pageCapture(op, arg) {
  const film = (globalThis.__juggleFilm ??= { frames: [], timer: 0 });
  const copy = async () => ({ time: performance.now(), bitmap: await createImageBitmap(document.getElementById('canvas')) });
  const develop = ({ time, bitmap }) => {
    const off = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = off.getContext('2d', { willReadFrequently: true });
    g.drawImage(bitmap, 0, 0);
    bitmap.close();
    const d = g.getImageData(0, 0, off.width, off.height).data;
    const runs = [];
    let undrawn = 0;
    for (let y = 0; y < off.height; y++) {
      let start = 0, last = 0;
      for (let x = 0; x <= off.width; x++) {
        let v = 0;
        if (x < off.width) {
          const i = (y * off.width + x) * 4;
          if (d[i + 3] !== 255)
            undrawn++;
          v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        }
        if (v !== last) {
          if (last !== 0)
            runs.push(y, start, x - start, last);
          start = x;
          last = v;
        }
      }
    }
    return { runs, undrawn, time };
  };
  if (op === 'shot')
    return develop(await copy());
  if (op === 'record') {
    const { every, longest } = arg;
    film.frames = [];
    film.done = false;
    // The clock starts at the game's first frame (its top-left pixel
    // opaque): an engine may take seconds to compile the game first.
    let end = Infinity;
    const tick = async () => {
      // Started as the page opens: its canvas may not be parsed yet.
      const canvas = document.getElementById('canvas');
      if (canvas && end === Infinity && canvas.getContext('2d').getImageData(0, 0, 1, 1).data[3] === 255)
        end = performance.now() + longest;
      if (end !== Infinity)
        film.frames.push(await copy());
      if (performance.now() < end)
        film.timer = setTimeout(tick, every);
      else
        film.done = true;
    };
    film.timer = setTimeout(tick, 0);
    return null;
  }
  if (op === 'develop') {
    // Waits for the recording to end, or for a game that never drew a
    // minute.
    const giveUp = performance.now() + 60000;
    while (!film.done && performance.now() < giveUp)
      await new Promise((resolve) => setTimeout(resolve, 50));
    clearTimeout(film.timer);
    const frames = film.frames;
    film.frames = [];
    return frames.map(develop);
  }
  throw new Error('unknown capture ' + op);
}

// Errors seen while the page was open, where the engine shows them, and
// requests for anything but the page itself (allowed: more that may be
// asked for): none may happen.
export function problemsOf(tab, allowed = () => false) {
  const stray = tab.requests.filter((url) => url !== PAGE_URL && !url.startsWith('data:') && !allowed(url));
  return [...tab.problems, ...stray.map((url) => `request for ${url}`)];
}

// One open game page with what the tests do with it.
export class Game {
  constructor(tab, allowed = () => false) {
    this.tab = tab;
    this.allowed = allowed;
  }

  // The engine's own page (playwright's in Chromium, puppeteer's in
  // Firefox), and Chromium's context and CDP session, for what only one
  // engine offers.
  get page() {
    return this.tab.page;
  }

  get context() {
    return this.tab.context;
  }

  get cdp() {
    return this.tab.cdp;
  }

  // A fresh context and page on this screen (one of the devices above),
  // the game page opened as soon as it can be; watched for errors and
  // requests from the start. prepare(game) runs on the blank page just
  // before the game page opens.
  static async open(browser, device = DESKTOP, prepare = null) {
    const game = new Game(await browser.open(null, device));
    if (prepare)
      await prepare(game);
    await game.tab.goto(PAGE_URL);
    return game;
  }

  get problems() {
    return problemsOf(this.tab, this.allowed);
  }

  async shot() {
    return Shot.fromRuns(await capture(this.tab, 'shot'));
  }

  // Waits for a capture that passes test; returns it, or null after timeout ms.
  async waitForShot(test, timeout, pause = 50) {
    return (await waitUntil(async () => {
      const s = await this.shot();
      return test(s) ? s : null;
    }, timeout, pause)) ?? null;
  }

  // Captures every `every` ms for `longest` ms from the game's first frame,
  // read afterwards with develop(), which waits for the end.
  async record(every, longest) {
    await capture(this.tab, 'record', { every, longest });
  }

  async develop() {
    return (await capture(this.tab, 'develop')).map(Shot.fromRuns);
  }

  // Chromium hands the page one key event, waits until it is handled, then
  // sends what queued up meanwhile: keys sent together can straddle frames
  // and let a hand move a few pixels before its opposite key arrives. A
  // player's chord reaches the game within one frame, so the page's thread
  // is held for a moment while the keys are sent: they queue up behind a key
  // the game does not know (F24) and reach the page in one go. WebKit's X
  // server sends a chord at once; Firefox's driver hands the page its keys
  // one at a time, even in one action (eight keys took 436 ms on a loaded
  // machine).
  async chord(type, list) {
    if (ENGINE !== 'chromium')
      return this.tab.keys(type === 'keyDown' ? 'down' : 'up', list);
    const hold = this.page.evaluate((ms) => {
      const end = performance.now() + ms;
      while (performance.now() < end);
    }, 200);
    await sleep(20);
    await Promise.all([hold, this.key('keyUp', 'F24'), ...list.map((k) => this.key(type, k))]);
  }

  // A key by its place (see engines.mjs's keyOf), 'keyDown' or 'keyUp'.
  key(type, k) {
    return this.tab.key(type === 'keyDown' ? 'down' : 'up', k);
  }

  press(list) {
    return this.chord('keyDown', list);
  }

  release(list) {
    return this.chord('keyUp', list);
  }

  // Where a thumb pad is on the page, in CSS pixels: its box's centre and
  // radius.
  async pad(hand) {
    const box = await this.tab.evaluate((h) => {
      const el = document.querySelector(`[data-pad="${h}"]`);
      const r = el?.getBoundingClientRect();
      return r && r.width > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;
    }, hand);
    assert.ok(box, `no ${hand} pad shows`);
    return { x: box.x + box.width / 2, y: box.y + box.height / 2, r: box.width / 2 };
  }

  async cover() {
    return this.tab.evaluate(() => {
      const c = document.getElementById('cover');
      return {
        shown: !c.hidden && getComputedStyle(c).display !== 'none',
        text: document.getElementById('message').textContent,
        again: !document.getElementById('again').hidden,
      };
    });
  }
}

// Where the page shows things, in CSS pixels: the window, how far the page
// scrolled or zoomed and how large it would scroll, the area the page plays
// in (below the header), the canvas (its own size too), and each thumb pad
// with whether a touch at its centre lands on it.
export function layout(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height };
    };
    const root = document.documentElement;
    const canvas = document.getElementById('canvas');
    const pads = {};
    for (const el of document.querySelectorAll('[data-pad]')) {
      const b = box(el);
      const shown = getComputedStyle(el).display !== 'none' && b.w > 0;
      const hit = shown && el.contains(document.elementFromPoint(b.x + b.w / 2, b.y + b.h / 2));
      pads[el.dataset.pad] = shown ? { ...b, hit } : null;
    }
    return {
      window: { w: innerWidth, h: innerHeight },
      scrolled: { x: scrollX, y: scrollY, zoom: visualViewport.scale, w: root.scrollWidth, h: root.scrollHeight },
      play: box(document.getElementById('play')),
      canvas: { ...box(canvas), width: canvas.width, height: canvas.height },
      pads,
    };
  });
}

// The canvas keeps 640x480 pixels and shows them in 4:3, whole inside the
// window and as large as the play area allows: a whole factor of 640x480
// when that fits, else filling the play area's width or height to within
// one step of 4:3 (room = the play area less what the pads take).
export function assertCanvasFits(seen, room = seen.play) {
  const c = seen.canvas;
  const where = JSON.stringify(seen);
  assert.deepEqual([c.width, c.height], [W, H], where);
  assert.equal(c.w * 3, c.h * 4, `not 4:3: ${where}`);
  assert.ok(c.x >= 0 && c.y >= 0 && c.x + c.w <= seen.window.w && c.y + c.h <= seen.window.h,
    `the canvas is not whole on the screen: ${where}`);
  if (room.w >= W + 2 && room.h >= H + 2) {
    const zoom = Math.floor(Math.min((room.w - 2) / W, (room.h - 2) / H));
    assert.deepEqual([c.w, c.h], [W * zoom, H * zoom], `not at its whole zoom ${zoom}: ${where}`);
  } else {
    assert.ok(c.w >= room.w - 2 - 4 || c.h >= room.h - 2 - 3, `smaller than the room ${JSON.stringify(room)}: ${where}`);
  }
}

// Fingers on the touch screen, sent as the engine's touch events (CDP in
// Chromium, touch pointers over BiDi in Firefox). Each event names the
// fingers it changes (put down, moved, lifted); the others stay as they
// are, as on a real screen.
export class Fingers {
  constructor(game) {
    this.game = game;
    this.down = new Map();
  }

  send(type, ids) {
    const t = { touchStart: 'start', touchMove: 'move', touchEnd: 'end', touchCancel: 'cancel' }[type];
    return this.game.tab.touch(t, ids.map((id) => ({ id, ...this.down.get(id) })));
  }

  // Puts fingers down, all at once: { id: { x, y } }.
  place(points) {
    return this.set('touchStart', points);
  }

  move(points) {
    return this.set('touchMove', points);
  }

  set(type, points) {
    const ids = Object.keys(points).map(Number);
    ids.forEach((id) => this.down.set(id, { x: points[id].x, y: points[id].y }));
    return this.send(type, ids);
  }

  async lift(...ids) {
    await this.send('touchEnd', ids);
    ids.forEach((id) => this.down.delete(id));
  }

  // The browser took every touch away (a call, a system gesture).
  cancel() {
    this.down.clear();
    return this.send('touchCancel', []);
  }
}

// A fresh browser and page for each test, checked at the end for console
// errors, page errors and requests for anything but the page itself.
// skip: why the engine under test cannot do this (an object by engine);
// options: how the engine is started (see engines.mjs's launch).
export function gameTest(name, body, { device = DESKTOP, started = true, prepare = null, skip = {}, options = {} } = {}) {
  test(name, { skip: skip[ENGINE] ?? false }, async (t) => {
    await withBrowser(async (browser) => {
      const game = await Game.open(browser, device, prepare);
      try {
        if (started)
          assert.ok(await game.waitForShot((s) => handsAt(s, LEFT_START, RIGHT_START), START_TIMEOUT),
            'the hands never showed at their start places');
        await body(game, t);
        await game.tab.collect();
      } catch (e) {
        if (game.problems.length)
          e.message += `\nand while the page was open:\n${game.problems.join('\n')}`;
        throw e;
      }
      assert.deepEqual(game.problems, [], 'the page had errors or made requests');
    }, device, options);
  });
}

// Captures for `time` ms; every one in which both hands show whole must show
// them at these places, and at least one must.
export async function handsStay(game, left, right, time) {
  const end = Date.now() + time;
  let seen = 0;
  while (Date.now() < end) {
    const s = await game.shot();
    const l = s.leftHand(), r = s.rightHand();
    if (l && r) {
      assert.deepEqual({ left: l, right: r }, { left, right }, 'a hand moved');
      seen++;
    }
    await sleep(50);
  }
  assert.ok(seen > 0, 'the hands never showed whole');
}

// The page's window loses the focus to another page. Playwright has every
// page act as focused; the game page is made to follow the real focus.
export async function followRealFocus(game) {
  if (ENGINE === 'chromium')
    await game.cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  assert.ok(await waitUntil(() => game.tab.evaluate(() => document.hasFocus()), 2000),
    'the page did not have the focus to begin with');
}

// Another tab (a window in WebKit's MiniBrowser) brought to the front; the
// game's page is still read and driven behind it.
export async function focusAway(game) {
  const other = await game.tab.newTab();
  assert.ok(await waitUntil(() => game.tab.evaluate(() => !document.hasFocus()), 2000),
    'the page kept the focus');
  return other;
}

// A hand moves 3 px a frame along each axis it is steered on.
export const STEP = 3;

// The eight ways to steer a hand, x to the right and y down as on the
// canvas, each followed by its opposite so that a hand steered through them
// in turn ends near where it began.
export const DIRECTIONS = [
  { name: 'up', x: 0, y: -1 }, { name: 'down', x: 0, y: 1 },
  { name: 'left', x: -1, y: 0 }, { name: 'right', x: 1, y: 0 },
  { name: 'up-left', x: -1, y: -1 }, { name: 'down-right', x: 1, y: 1 },
  { name: 'up-right', x: 1, y: -1 }, { name: 'down-left', x: -1, y: 1 },
];

export function handIn(shot, hand) {
  return hand === 'left' ? shot.leftHand() : shot.rightHand();
}

const otherHand = (hand) => (hand === 'left' ? 'right' : 'left');
const samePlace = (a, b) => a && b && a.x === b.x && a.y === b.y;

// Where the hand rests: shown at one place in two captures at least four
// frames apart.
export async function restingHand(game, hand) {
  let last = null;
  const at = await waitUntil(async () => {
    const p = handIn(await game.shot(), hand);
    const still = samePlace(p, last);
    last = p;
    return still ? p : null;
  }, MOVE_TIMEOUT, 40);
  assert.ok(at, `the ${hand} hand never came to rest`);
  return at;
}

// Each hand's limits, drawn centres.
export const HAND_LIMITS = { left: { x: [20, 300], y: [180, 460] }, right: { x: [340, 620], y: [180, 460] } };

// The middle of each hand's area, drawn centres, and its keys up, left,
// down and right.
const AREA_MIDDLE = { left: { x: 160, y: 320 }, right: { x: 480, y: 320 } };
const HAND_KEYS = { left: ['KeyW', 'KeyA', 'KeyS', 'KeyD'], right: ['KeyI', 'KeyJ', 'KeyK', 'KeyL'] };

// Brings a hand near the middle of its area with its keys, so that it has
// room to be steered every way (from its start place it has 80 px below).
export async function centreHand(game, hand) {
  const [up, left, , right] = HAND_KEYS[hand];
  const at = await restingHand(game, hand);
  const middle = AREA_MIDDLE[hand];
  const moves = [
    { key: up, done: (p) => p.y <= middle.y },
    { key: at.x > middle.x ? left : right, done: (p) => (at.x > middle.x ? p.x <= middle.x : p.x >= middle.x) },
  ];
  for (const { key, done } of moves) {
    await game.key('keyDown', key);
    const there = await game.waitForShot((s) => handIn(s, hand) && done(handIn(s, hand)), MOVE_TIMEOUT, 10);
    await game.key('keyUp', key);
    assert.ok(there, `the ${hand} hand did not go to the middle of its area with ${key}`);
  }
}

// How long a hand is steered once it is seen moving: some 12 frames, far
// from its limits when it starts near the middle of its area.
const STEER_MS = 120;

// Steers a hand with push() until it is seen moving and a moment more, lets
// go with letGo(), and checks that it went the way of dir and no other, in
// whole steps of 3 px (both axes alike on a diagonal), that it stopped as
// soon as it was let go, and that the other hand stayed where it was.
export async function assertSteers(game, hand, dir, push, letGo, what) {
  const from = await restingHand(game, hand);
  const other = await restingHand(game, otherHand(hand));
  await push();
  const moving = await game.waitForShot((s) => {
    const p = handIn(s, hand);
    return p && !samePlace(p, from);
  }, MOVE_TIMEOUT, 10);
  assert.ok(moving, `${what}: the ${hand} hand did not move`);
  await sleep(STEER_MS);
  await letGo();
  const lifted = handIn(await game.waitForShot((s) => handIn(s, hand), MOVE_TIMEOUT, 10), hand);
  const to = await restingHand(game, hand);
  const moved = { x: to.x - from.x, y: to.y - from.y };
  const trace = `${what}: the ${hand} hand went from ${JSON.stringify(from)} to ${JSON.stringify(to)}`;
  assert.deepEqual({ x: Math.sign(moved.x), y: Math.sign(moved.y) }, { x: dir.x, y: dir.y }, trace);
  // A slower driver's let-go (Firefox's touch over BiDi on a loaded machine)
  // can come once the hand has reached a limit: an axis held there is not
  // in whole steps.
  const held = { x: HAND_LIMITS[hand].x.includes(to.x), y: HAND_LIMITS[hand].y.includes(to.y) };
  assert.ok((held.x || moved.x % STEP === 0) && (held.y || moved.y % STEP === 0), `${trace}, not in steps of ${STEP} px`);
  if (dir.x && dir.y && !held.x && !held.y)
    assert.equal(Math.abs(moved.x), Math.abs(moved.y), `${trace}, not at 45 degrees`);
  assert.ok(Math.abs(to.x - lifted.x) <= STEP && Math.abs(to.y - lifted.y) <= STEP,
    `${trace}: it ran on from ${JSON.stringify(lifted)} once let go`);
  assert.deepEqual(await restingHand(game, otherHand(hand)), other, `${what}: the other hand moved`);
}

// pageCapture runs in the page: evaluate() is given its source.
const pageCaptureSource = pageCapture.toString();
function capture(tab, op, arg = null) {
  return tab.evaluate(`(${pageCaptureSource})(${JSON.stringify(op)}, ${JSON.stringify(arg)})`);
}

// A key by its place ('KeyW', 'Escape', 'F24') as a CDP key event, with a
// US keyboard's label and Windows's number for it; an object is sent as it
// is, to stand for another layout.
export function keyEvent(k) {
  if (typeof k !== 'string')
    return k;
  const { code, key } = keyOf(k);
  const number = /^[a-z]$/.test(key) ? key.toUpperCase().charCodeAt(0) : { Escape: 27, F24: 135, ' ': 32 }[key];
  return { code, key, windowsVirtualKeyCode: number };
}
