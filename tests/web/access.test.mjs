// The page for every player: audited by axe-core in each of its states,
// read through the accessibility tree, in a contrast theme, on a phone
// with thumb-sized buttons, with a keyboard beside the touch screen, on
// another keyboard layout, and with keys tapped faster than a frame.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';

import {
  DESKTOP, ENGINE, Fingers, LEFT_START, MOVE_TIMEOUT, PAGE_FILE, PHONE_LANDSCAPE, PHONE_PORTRAIT, STEP, TABLET,
  focusAway, followRealFocus, gameTest, restingHand, sleep, waitUntil,
} from './page.mjs';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const APP_DIR = process.env.JUGGLE_APP_DIR;

// WebKitGTK on a desktop has no touch screen; Firefox's driver has touches.
const NO_TOUCH = { webkit: 'WebKitGTK on a desktop has no touch screen to drive' };
const CHROMIUM_ONLY = (why) => ({ firefox: why, webkit: why });

// The game ended with Esc: the page says so.
async function endGame(game) {
  await game.key('keyDown', 'Escape');
  await sleep(50);
  await game.key('keyUp', 'Escape');
  assert.ok(await waitUntil(async () => (await game.cover()).again, MOVE_TIMEOUT), 'the game did not end');
}

// axe-core's violations on the page as it is now, each with the elements
// it names.
async function axeViolations(game) {
  // Put in through the driver, which the page's own policy does not bind.
  if (!(await game.tab.evaluate('typeof window.axe === "object"')))
    await game.tab.evaluate(`((function () {\n${AXE_SOURCE}\n}).call(window), typeof window.axe)`);
  return game.tab.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }).then((r) =>
    r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)));
}

// Every button that shows, with its size in CSS pixels.
function buttons(game) {
  return game.tab.evaluate(() => [...document.querySelectorAll('button')].filter((b) => b.offsetParent).map((b) => {
    const r = b.getBoundingClientRect();
    return { text: b.textContent, w: r.width, h: r.height };
  }));
}

// What is wrong with the page in one state: axe's violations and, on a
// touch screen, buttons smaller than a thumb (44x44 CSS px).
async function faults(game, state, touch) {
  const found = (await axeViolations(game)).map((v) => `${state}: ${v}`);
  if (touch)
    for (const b of await buttons(game))
      if (b.w < 44 || b.h < 44)
        found.push(`${state}: the button ${b.text} is ${b.w}x${b.h} CSS px`);
  return found;
}

test('the character set is declared within the first 1,024 bytes of the page and of its folder\'s index.html', {
  skip: ENGINE !== 'chromium' && 'the same files in every engine',
}, () => {
  for (const file of [PAGE_FILE, path.join(APP_DIR, 'index.html')]) {
    const head = readFileSync(file).subarray(0, 1024).toString('latin1');
    assert.match(head, /<meta charset="utf-8">/i, `${file} declares its charset too late`);
  }
});

for (const { name, device, touch, skip } of [
  { name: 'a desktop', device: DESKTOP, touch: false, skip: {} },
  { name: 'a phone', device: PHONE_PORTRAIT, touch: true, skip: NO_TOUCH },
])
  gameTest(`on ${name}, axe finds nothing wrong while the game plays, is covered and has ended, and then the focus is on Play again`, async (game) => {
    const found = await faults(game, 'playing', touch);
    await followRealFocus(game);
    const other = await focusAway(game);
    assert.ok(await waitUntil(async () => (await game.cover()).shown, MOVE_TIMEOUT), 'no cover once the focus went');
    found.push(...await faults(game, 'covered', touch));
    await game.tab.bringToFront();
    await other.close();
    assert.ok(await waitUntil(async () => !(await game.cover()).shown, MOVE_TIMEOUT), 'the cover stayed');
    await endGame(game);
    found.push(...await faults(game, 'ended', touch));
    assert.deepEqual(found, []);
    assert.equal(await game.tab.evaluate(() => document.activeElement?.id), 'again',
      'the focus is not on Play again at the end');
  }, { device, skip });

// The accessibility tree as Chromium gives it to a screen reader: each
// node's role, name, properties and children.
async function accessibilityTree(game) {
  const { nodes } = await game.cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const prop = (n, name) => n.properties?.find((p) => p.name === name)?.value.value;
  const text = (n) => (n.role?.value === 'StaticText' ? n.name?.value ?? '' :
    (n.childIds ?? []).map((id) => byId.get(id)).filter(Boolean).map(text).join(''));
  return nodes.filter((n) => !n.ignored).map((n) => ({
    role: n.role?.value, name: n.name?.value ?? '', live: prop(n, 'live'), focused: !!prop(n, 'focused'), text: text(n),
  }));
}

gameTest('a screen reader is told what the canvas is, hears what the cover says, and is put on Play again at the end', async (game) => {
  const playing = await accessibilityTree(game);
  assert.ok(playing.some((n) => n.role === 'image' && n.name === 'The game: two hands juggling balls'),
    `no canvas named for what it is: ${JSON.stringify(playing.filter((n) => /canvas|image/i.test(n.role)))}`);
  await endGame(game);
  const ended = await accessibilityTree(game);
  const live = ended.filter((n) => n.live === 'polite' || n.live === 'assertive');
  assert.ok(live.some((n) => n.text.includes('The game has ended.')),
    `the cover's words are in no live region: ${JSON.stringify(live)}`);
  assert.deepEqual(ended.filter((n) => n.focused && n.role !== 'RootWebArea').map((n) => [n.role, n.name]), [['button', 'Play again']]);
}, { skip: CHROMIUM_ONLY("only Chromium's driver reads the accessibility tree") });

// The share of pixels that differ between two pictures of one place.
function changed(a, b) {
  let n = 0;
  for (let i = 0; i < a.px.length; i++)
    if (a.px[i] !== b.px[i])
      n++;
  return n / a.px.length;
}

gameTest('in a contrast theme a pushed pad looks pushed', async (game) => {
  await game.page.emulateMedia({ forcedColors: 'active' });
  const pad = await game.pad('left');
  const clip = { x: pad.x - pad.r, y: pad.y - pad.r, width: 2 * pad.r, height: 2 * pad.r };
  const still = await game.tab.screenshot(clip);
  const fingers = new Fingers(game);
  await fingers.place({ 1: { x: pad.x, y: pad.y - 0.8 * pad.r } });
  await waitUntil(() => game.tab.evaluate(() => !!document.querySelector('[data-pad="left"][data-push]')), MOVE_TIMEOUT);
  const pushed = await game.tab.screenshot(clip);
  await fingers.lift(1);
  // In normal colours a push changes a fifth of the pad.
  const share = changed(still, pushed);
  assert.ok(share > 0.05, `a push changed ${(share * 100).toFixed(1)} % of the pad's pixels`);
}, { device: PHONE_LANDSCAPE, skip: CHROMIUM_ONLY('only Chromium emulates forced colours for a driver') });

gameTest('pinches and double taps on the play area and the pads zoom nothing', async (game) => {
  const fingers = new Fingers(game);
  const pad = await game.pad('left');
  const canvas = await game.tab.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  const zoom = () => game.tab.evaluate(() => ({ scale: visualViewport.scale, x: scrollX, y: scrollY }));
  const before = await zoom();
  for (const at of [canvas, pad]) {
    for (let i = 0; i < 2; i++) {
      await fingers.place({ 1: at });
      await fingers.lift(1);
      await sleep(60);
    }
    await fingers.place({ 1: { x: at.x - 10, y: at.y }, 2: { x: at.x + 10, y: at.y } });
    for (let d = 20; d <= 80; d += 20)
      await fingers.move({ 1: { x: at.x - d, y: at.y - d }, 2: { x: at.x + d, y: at.y + d } });
    await fingers.lift(1, 2);
  }
  await sleep(500);
  assert.deepEqual(await zoom(), before, 'the page zoomed or scrolled');
}, { device: PHONE_PORTRAIT, skip: CHROMIUM_ONLY("only Chromium's phone zooms under a driver's fingers") });

// Which of these key codes the page's browser action was prevented for, as
// the page saw them after the game's listener.
function watchPrevented(game) {
  return game.tab.evaluate(() => {
    window.__prevented = {};
    addEventListener('keydown', (e) => { window.__prevented[e.code] = e.defaultPrevented; });
  });
}

for (const k of [{ code: 'Enter', key: 'Enter', text: '\r' }, { code: 'Space', key: ' ', text: ' ' }])
  gameTest(`on a touch screen with a keyboard, Tab reaches Full screen while the game runs, ${k.code} presses it, and the game's keys stay the game's`, async (game) => {
    await watchPrevented(game);
    const press = async (key) => {
      await game.tab.key('down', key);
      await game.tab.key('up', key);
    };
    await press('Tab');
    assert.ok(await waitUntil(() => game.tab.evaluate(() => document.activeElement?.id === 'full'), MOVE_TIMEOUT),
      'Tab did not reach Full screen');
    // The game's own keys, with the button focused, steer and nothing else.
    await game.key('keyDown', 'KeyD');
    assert.ok(await game.waitForShot((s) => s.leftHand()?.x > LEFT_START.x, MOVE_TIMEOUT), 'D did not steer');
    await game.key('keyUp', 'KeyD');
    await press(k);
    assert.ok(await waitUntil(() => game.tab.evaluate(() => !!document.fullscreenElement), MOVE_TIMEOUT),
      `${k.code} did not press Full screen`);
    assert.deepEqual(await game.tab.evaluate(() => window.__prevented),
      { Tab: false, KeyD: true, [k.code]: false }, 'the browser got the wrong keys');
  }, { device: TABLET, skip: CHROMIUM_ONLY('only Chromium goes full screen under its driver here') });

gameTest('a key tapped faster than a frame counts: each tap of D moves the left hand one step, a tap of Esc ends the game', async (game) => {
  let at = await restingHand(game, 'left');
  for (let i = 0; i < 5; i++) {
    await game.tab.tap('KeyD');
    const to = await restingHand(game, 'left');
    // Firefox's driver hands the page one key at a time: on a loaded
    // machine a tap's keyup can come frames after its keydown, which is a
    // key held that long.
    const steps = (to.x - at.x) / STEP;
    if (ENGINE === 'firefox')
      assert.ok(to.y === at.y && Number.isInteger(steps) && steps >= 1, `tap ${i + 1} of D: ${JSON.stringify({ at, to })}`);
    else
      assert.deepEqual(to, { x: at.x + STEP, y: at.y }, `tap ${i + 1} of D`);
    at = to;
  }
  await game.tab.tap('Escape');
  assert.ok(await waitUntil(async () => (await game.cover()).text === 'The game has ended.', MOVE_TIMEOUT),
    'a tap of Esc did not end the game');
});

// A French keyboard as navigator.keyboard.getLayoutMap() tells it, the
// hands' keys by place: no machine here has one.
const FRENCH = { KeyW: 'z', KeyA: 'q', KeyS: 's', KeyD: 'd', KeyI: 'i', KeyJ: 'j', KeyK: 'k', KeyL: 'l' };
const frenchLayout = `Object.defineProperty(navigator, 'keyboard', { configurable: true, value: {
  getLayoutMap: () => Promise.resolve(new Map(Object.entries(${JSON.stringify(FRENCH)}))) } });`;

for (const { layout, prepare, says, skip } of [
  { layout: 'a French layout', prepare: (game) => game.tab.beforeLoad(frenchLayout),
    says: 'Left hand Z Q S D, right hand I J K L, Esc ends the game.',
    skip: { webkit: "classic WebDriver runs no script before the page's own" } },
  { layout: 'no layout told', prepare: null,
    says: 'Left hand W A S D, right hand I J K L (by place, on any layout), Esc ends the game.',
    skip: { chromium: 'Chromium tells the layout' } },
])
  gameTest(`with ${layout}, the header names the keys the player has in the hands' places`, async (game) => {
    const header = () => game.tab.evaluate(() => document.querySelector('.keys').innerText.replace(/\s+/g, ' ').trim());
    assert.ok(await waitUntil(async () => (await header()) === says, MOVE_TIMEOUT), `the header says ${await header()}`);
  }, { prepare, skip, started: false });
