// The page on phones and tablets, in Chromium's own phone emulation and in
// Firefox made a touch screen (as Firefox for Android is Gecko too): it fits
// the screen in both orientations, and two thumb pads, touched with real
// touch events (CDP in Chromium, touch pointers over BiDi in Firefox), steer
// the hands as the keys do. WebKitGTK on a desktop has no touch screen.
import assert from 'node:assert/strict';

import {
  DIRECTIONS, Fingers, LEFT_START, MOVE_TIMEOUT, PHONE_LANDSCAPE, PHONE_PORTRAIT, RIGHT_START, TABLET,
  assertCanvasFits, assertSteers, centreHand, focusAway, followRealFocus, gameTest, handIn, handsStay, layout,
  restingHand, sleep, waitUntil,
} from './page.mjs';

// Where a finger goes to push a pad a way: this share of its radius out
// from its centre, well past the dead zone and inside the ring.
const PUSH = 0.7;

function pushAt(pad, dir, reach = PUSH) {
  const norm = Math.hypot(dir.x, dir.y) || 1;
  return { x: pad.x + (dir.x / norm) * reach * pad.r, y: pad.y + (dir.y / norm) * reach * pad.r };
}

const NO_TOUCH = { webkit: 'WebKitGTK on a desktop has no touch screen, and its driver sends no touch' };
const touchTest = (name, body, options) => gameTest(name, body, { skip: NO_TOUCH, ...options });

// Whether the element shows, and its box.
const box = (game, selector) => game.tab.evaluate((sel) => {
  const el = document.querySelector(sel);
  const r = el.getBoundingClientRect();
  const shown = getComputedStyle(el).display !== 'none' && getComputedStyle(el).visibility !== 'hidden' && r.width > 0;
  return shown ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;
}, selector);

const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// A finger's way across the page in steps, as a real drag arrives.
async function drag(fingers, paths, steps = 8) {
  const ids = Object.keys(paths);
  await fingers.place(Object.fromEntries(ids.map((id) => [id, paths[id][0]])));
  for (let i = 1; i <= steps; i++)
    await fingers.move(Object.fromEntries(ids.map((id) => {
      const [a, b] = paths[id];
      return [id, { x: a.x + ((b.x - a.x) * i) / steps, y: a.y + ((b.y - a.y) * i) / steps }];
    })));
  await fingers.lift(...ids.map(Number));
}

const screens = [
  { name: 'a phone in portrait', device: PHONE_PORTRAIT, pads: 'below' },
  { name: 'a phone in landscape', device: PHONE_LANDSCAPE, pads: 'beside' },
  { name: 'a tablet in landscape', device: TABLET, pads: 'beside' },
  { name: 'a tablet in portrait', device: { ...TABLET, viewport: { width: 820, height: 1180 } }, pads: 'below' },
];

for (const { name, device, pads } of screens)
  touchTest(`on ${name} the whole canvas and both thumb pads show, apart, and nothing scrolls or zooms`, async (game) => {
    const seen = await layout(game.tab);
    assertCanvasFits(seen);
    const c = seen.canvas;
    for (const hand of ['left', 'right']) {
      const pad = seen.pads[hand];
      assert.ok(pad, `no ${hand} pad`);
      assert.ok(pad.hit, `a touch at the ${hand} pad's centre does not land on it`);
      assert.ok(pad.x >= 0 && pad.y >= 0 && pad.x + pad.w <= seen.window.w && pad.y + pad.h <= seen.window.h,
        `the ${hand} pad is not whole on the screen: ${JSON.stringify(seen)}`);
      assert.ok(!overlap(pad, c), `the ${hand} pad covers the canvas: ${JSON.stringify(seen)}`);
      if (pads === 'below')
        assert.ok(pad.y >= c.y + c.h, `the ${hand} pad is not below the canvas: ${JSON.stringify(seen)}`);
    }
    if (pads === 'beside')
      assert.ok(seen.pads.left.x + seen.pads.left.w <= c.x && seen.pads.right.x >= c.x + c.w,
        `the pads are not beside the canvas: ${JSON.stringify(seen)}`);
    assert.ok(seen.pads.left.x + seen.pads.left.w <= seen.pads.right.x, 'the pads overlap or swapped sides');
    assert.ok(seen.scrolled.w <= seen.window.w && seen.scrolled.h <= seen.window.h,
      `the page is larger than the screen: ${JSON.stringify(seen)}`);
    // The header names the thumbs, not keys a phone does not have.
    const header = await game.tab.evaluate(() => document.querySelector('header').innerText);
    assert.match(header, /thumb/);
    assert.doesNotMatch(header, /Esc/);

    // The play area's edges show on the black page: the outline just
    // outside the canvas, as the screen shows it.
    const edge = await game.tab.screenshot({ x: c.x - 2, y: c.y + c.h / 2, width: 2, height: 1 });
    assert.ok([...edge.px].some((p) => ((p >> 16) & 255) > 0x40), 'the canvas\'s left edge does not show');

    // A finger dragged up the canvas and along the header, and a pinch on
    // the canvas, move nothing.
    const fingers = new Fingers(game);
    const mid = { x: c.x + c.w / 2, y: c.y + c.h / 2 };
    await drag(fingers, { 1: [{ x: mid.x, y: c.y + c.h - 10 }, { x: mid.x, y: c.y + 5 }] });
    await drag(fingers, { 1: [{ x: 20, y: 10 }, { x: seen.window.w - 20, y: 10 }] });
    await drag(fingers, { 1: [{ x: mid.x - 10, y: mid.y }, { x: mid.x - c.w / 3, y: mid.y }],
      2: [{ x: mid.x + 10, y: mid.y }, { x: mid.x + c.w / 3, y: mid.y }] });
    await sleep(300);
    const after = await layout(game.tab);
    assert.deepEqual(after.scrolled, seen.scrolled, 'the page scrolled or zoomed');
    assert.deepEqual(after.canvas, c, 'the canvas moved');
  }, { device });

// Each pad steers its own hand, each of the eight ways, with a thumb put
// down off its centre and lifted.
for (const hand of ['left', 'right'])
  touchTest(`the ${hand} pad steers the ${hand} hand in eight directions, 3 px a frame`, async (game) => {
    const fingers = new Fingers(game);
    const pad = await game.pad(hand);
    await centreHand(game, hand);
    for (const dir of DIRECTIONS)
      await assertSteers(game, hand, dir, () => fingers.place({ 1: pushAt(pad, dir) }), () => fingers.lift(1),
        `a thumb pushing ${dir.name}`);
  }, { device: PHONE_LANDSCAPE });

touchTest('two thumbs steer both hands at once, and each lets go of its own', async (game) => {
  const fingers = new Fingers(game);
  const left = await game.pad('left'), right = await game.pad('right');
  await fingers.place({ 1: pushAt(left, { x: 1, y: -1 }), 2: pushAt(right, { x: -1, y: -1 }) });
  const both = await game.waitForShot((s) => {
    const l = s.leftHand(), r = s.rightHand();
    return l && r && l.x > LEFT_START.x && l.y < LEFT_START.y && r.x < RIGHT_START.x && r.y < RIGHT_START.y;
  }, MOVE_TIMEOUT, 10);
  assert.ok(both, `the hands did not both go up and inwards: ${(await game.shot()).describe()}`);
  await fingers.lift(1);
  // The right hand is seen going on at once: it has only some 60 frames of
  // room upwards, and a slower driver (BiDi in Firefox) takes some of them.
  const r1 = handIn(await game.waitForShot((s) => s.rightHand(), MOVE_TIMEOUT, 10), 'right');
  assert.ok(await game.waitForShot((s) => s.rightHand()?.y < r1.y, MOVE_TIMEOUT, 10),
    'the right hand stopped when the left thumb was lifted');
  const left1 = await restingHand(game, 'left');
  await fingers.lift(2);
  const right1 = await restingHand(game, 'right');
  await handsStay(game, left1, right1, 300);
}, { device: PHONE_LANDSCAPE });

touchTest('a thumb in the dead zone steers nothing; half a radius out, it steers', async (game) => {
  const fingers = new Fingers(game);
  const pad = await game.pad('left');
  await fingers.place({ 1: pad });
  for (const reach of [0, 0.1, 0.2]) {
    for (const dir of DIRECTIONS) {
      await fingers.move({ 1: pushAt(pad, dir, reach) });
      await sleep(15);
    }
    await handsStay(game, LEFT_START, RIGHT_START, 200);
  }
  await fingers.lift(1);
  await assertSteers(game, 'left', { x: 1, y: 0 }, () => fingers.place({ 1: pushAt(pad, { x: 1, y: 0 }, 0.5) }),
    () => fingers.lift(1), 'a thumb half a radius right');
}, { device: PHONE_LANDSCAPE });

touchTest('a thumb that slides off its pad onto the canvas keeps steering until lifted', async (game) => {
  const fingers = new Fingers(game);
  const pad = await game.pad('left');
  const { canvas } = await layout(game.tab);
  await assertSteers(game, 'left', { x: 1, y: 0 }, async () => {
    await fingers.place({ 1: pushAt(pad, { x: 1, y: 0 }) });
    // Over the canvas, level with the pad's centre: still right. In a few
    // moves: the hand has some 40 frames of room to the right, and each move
    // is a round trip to the browser.
    const from = pad.x + PUSH * pad.r, to = canvas.x + canvas.w / 2;
    for (let i = 1; i <= 3; i++)
      await fingers.move({ 1: { x: from + ((to - from) * i) / 3, y: pad.y } });
    const off = handIn(await game.waitForShot((s) => s.leftHand(), MOVE_TIMEOUT, 10), 'left');
    assert.ok(await game.waitForShot((s) => s.leftHand()?.x > off.x, MOVE_TIMEOUT, 10),
      'the hand stopped when the thumb left the pad');
  }, () => fingers.lift(1), 'a thumb slid off to the right');
}, { device: PHONE_LANDSCAPE });

// Every way a thumb can be taken from its pad lets go of its keys at once.
const letGoes = [
  { how: 'lifted', go: (game, fingers) => fingers.lift(1) },
  {
    how: 'cancelled by the browser', go: (game, fingers) => fingers.cancel(),
    skip: { firefox: 'WebDriver BiDi has no touch cancel to send' },
  },
  {
    how: 'still down when the page loses the focus',
    go: async (game, fingers) => {
      await focusAway(game);
      await sleep(100);
      await game.tab.bringToFront();
      // The thumb left down steers no more, wherever it goes, until put
      // down anew.
      await fingers.move({ 1: pushAt(await game.pad('left'), { x: 0, y: -1 }) });
      await sleep(200);
      await fingers.lift(1);
    },
    prepare: followRealFocus,
  },
];
for (const { how, go, prepare, skip } of letGoes)
  touchTest(`a thumb ${how} stops its hand`, async (game) => {
    if (prepare)
      await prepare(game);
    const fingers = new Fingers(game);
    const pad = await game.pad('left');
    await assertSteers(game, 'left', { x: 1, y: 0 }, () => fingers.place({ 1: pushAt(pad, { x: 1, y: 0 }) }),
      () => go(game, fingers), `a thumb ${how}`);
  }, { device: PHONE_LANDSCAPE, skip: { ...NO_TOUCH, ...skip } });

touchTest('a key held on the keyboard and the same key from a pad: the hand moves while either holds it', async (game) => {
  const fingers = new Fingers(game);
  const pad = await game.pad('left');
  const goesUp = async (what) => {
    const from = handIn(await game.waitForShot((s) => s.leftHand(), MOVE_TIMEOUT, 10), 'left');
    assert.ok(await game.waitForShot((s) => s.leftHand()?.y < from.y, MOVE_TIMEOUT, 10), `${what}: the hand did not go up`);
  };
  // W on the keyboard outlasts the pad's up...
  await game.key('keyDown', 'KeyW');
  await fingers.place({ 1: pushAt(pad, { x: 0, y: -1 }) });
  await goesUp('W and the pad');
  await fingers.lift(1);
  await goesUp('W after the pad let go');
  await game.key('keyUp', 'KeyW');
  const stopped = await restingHand(game, 'left');
  // ...and the pad's up outlasts W.
  await fingers.place({ 1: pushAt(pad, { x: 0, y: -1 }) });
  await game.key('keyDown', 'KeyW');
  await game.key('keyUp', 'KeyW');
  await goesUp('the pad after W let go');
  await fingers.lift(1);
  const end = await restingHand(game, 'left');
  assert.ok(end.y < stopped.y && end.x === stopped.x, `the hand went from ${JSON.stringify(stopped)} to ${JSON.stringify(end)}`);
}, { device: PHONE_LANDSCAPE });

// Not the landscape lock that follows full screen: no engine here can lock
// the orientation (a desktop has none to turn, and most browsers lock it only
// for an installed app); nor does an iPhone's Safari, which has no full
// screen at all, show here.
touchTest('the full-screen button fills the screen, and leaving full screen changes nothing else', async (game) => {
  const before = await layout(game.tab);
  const button = await box(game, '#full');
  assert.ok(button, 'no full-screen button on a phone');
  const fingers = new Fingers(game);
  await fingers.place({ 1: { x: button.x + button.width / 2, y: button.y + button.height / 2 } });
  await fingers.lift(1);
  assert.ok(await waitUntil(() => game.tab.evaluate(() => document.fullscreenElement === document.documentElement), 2000),
    'the page did not go full screen');
  assert.ok(await waitUntil(async () => !(await box(game, '#full')), 2000),
    'the button stayed in full screen');
  assertCanvasFits(await layout(game.tab));
  await game.tab.evaluate(() => document.exitFullscreen());
  assert.ok(await waitUntil(() => box(game, '#full'), 2000), 'the button did not come back');
  assert.deepEqual(await layout(game.tab), before);
  const pad = await game.pad('right');
  await assertSteers(game, 'right', { x: -1, y: 0 }, () => fingers.place({ 1: pushAt(pad, { x: -1, y: 0 }) }),
    () => fingers.lift(1), 'a thumb after full screen');
}, { device: PHONE_LANDSCAPE });
