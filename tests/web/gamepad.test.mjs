// Gamepads steer the hands. Headless Chromium has no virtual gamepad, so a
// stand-in for navigator.getGamepads is installed before the page loads:
// plain objects with the fields the Gamepad API defines, which the page
// reads exactly as it reads a real pad.
import assert from 'node:assert/strict';

import {
  DIRECTIONS, LEFT_START, MOVE_TIMEOUT, RIGHT_START, assertSteers, centreHand, focusAway, followRealFocus, gameTest,
  handsStay, restingHand, sleep, waitUntil,
} from './page.mjs';

// Runs in the page before its own scripts. window.__gamepad plugs, sets and
// unplugs pads; each state is a fresh snapshot, as a real pad's is.
function gamepadStandIn() {
  const BUTTONS = 17, AXES = 4;
  const slots = [null, null, null, null];
  const snapshot = (index, { axes = [], pressed = [] }) => ({
    id: 'stand-in (STANDARD GAMEPAD)',
    index,
    connected: true,
    mapping: 'standard',
    timestamp: performance.now(),
    axes: Array.from({ length: AXES }, (_, i) => axes[i] ?? 0),
    buttons: Array.from({ length: BUTTONS }, (_, b) => {
      const on = pressed.includes(b);
      return { pressed: on, touched: on, value: on ? 1 : 0 };
    }),
  });
  const announce = (type, gamepad) => {
    const e = new Event(type);
    e.gamepad = gamepad;
    window.dispatchEvent(e);
  };
  window.__gamepad = {
    plug(index) {
      slots[index] = snapshot(index, {});
      announce('gamepadconnected', slots[index]);
    },
    set(index, state) {
      slots[index] = snapshot(index, state);
    },
    unplug(index) {
      const gone = { ...slots[index], connected: false };
      slots[index] = null;
      announce('gamepaddisconnected', gone);
    },
  };
  Object.defineProperty(Navigator.prototype, 'getGamepads', { configurable: true, value: () => slots.slice() });
}

const withStandIn = { prepare: (game) => game.page.addInitScript(gamepadStandIn) };

const setPad = (game, state, index = 0) => game.page.evaluate(([i, s]) => window.__gamepad.set(i, s), [index, state]);
const plug = (game, index = 0) => game.page.evaluate((i) => window.__gamepad.plug(i), index);
const unplug = (game, index = 0) => game.page.evaluate((i) => window.__gamepad.unplug(i), index);

// A stick pushed most of the way, a little off the axis as a real thumb
// pushes it; a diagonal at 45 degrees.
function stick(dir) {
  if (dir.x && dir.y)
    return [0.7 * dir.x, 0.7 * dir.y];
  return dir.x ? [0.9 * dir.x, 0.15] : [-0.15, 0.9 * dir.y];
}

// The buttons of a direction, one for each axis it goes along.
function buttons(dir, of) {
  return [dir.x < 0 ? of.left : dir.x > 0 ? of.right : null, dir.y < 0 ? of.up : dir.y > 0 ? of.down : null]
    .filter((b) => b !== null);
}

// The standard mapping's buttons: the D-pad, and the face buttons by place.
const DPAD = { up: 12, down: 13, left: 14, right: 15 };
const FACE = { up: 3, left: 2, down: 0, right: 1 };

const controls = [
  { what: 'the left stick', hand: 'left', state: (dir) => ({ axes: [...stick(dir), 0, 0] }) },
  { what: 'the right stick', hand: 'right', state: (dir) => ({ axes: [0, 0, ...stick(dir)] }) },
  { what: 'the D-pad', hand: 'left', state: (dir) => ({ pressed: buttons(dir, DPAD) }) },
  { what: 'the face buttons', hand: 'right', state: (dir) => ({ pressed: buttons(dir, FACE) }) },
];

for (const { what, hand, state } of controls)
  gameTest(`the ${hand} hand goes each of eight ways by ${what}`, async (game) => {
    await plug(game);
    await centreHand(game, hand);
    for (const dir of DIRECTIONS)
      await assertSteers(game, hand, dir, () => setPad(game, state(dir)), () => setPad(game, {}),
        `${what} ${dir.name}`);
  }, withStandIn);

gameTest('a stick inside its dead zone steers nothing', async (game) => {
  assert.doesNotMatch(await game.page.locator('header').innerText(), /Gamepad/);
  await plug(game);
  // The header names the pad's controls once one is plugged in.
  assert.ok(await waitUntil(async () => /Gamepad/.test(await game.page.locator('header').innerText()), 2000),
    'the header does not name the gamepad');
  const drifts = [[0.2, 0.1, -0.1, 0.2], [-0.15, -0.2, 0.25, 0], [0, 0.25, 0.05, -0.25]];
  for (const axes of drifts) {
    await setPad(game, { axes });
    await handsStay(game, LEFT_START, RIGHT_START, 300);
  }
}, withStandIn);

gameTest('a pad unplugged lets go of its keys, and one plugged in again steers', async (game) => {
  await plug(game);
  await assertSteers(game, 'left', { x: 1, y: 0 }, () => setPad(game, { axes: [1, 0, 0, 0] }), () => unplug(game),
    'the left stick held right as its pad is unplugged');
  // The second slot: pads need not come back where they were.
  await plug(game, 1);
  await assertSteers(game, 'right', { x: 0, y: -1 }, () => setPad(game, { pressed: [FACE.up] }, 1),
    () => setPad(game, {}, 1), 'the top face button of a pad plugged in again');
}, withStandIn);

gameTest('no button of a pad ends the game', async (game) => {
  await plug(game);
  const steering = new Set([...Object.values(DPAD), ...Object.values(FACE)]);
  const others = Array.from({ length: 17 }, (_, b) => b).filter((b) => !steering.has(b));
  for (const b of others) {
    await setPad(game, { pressed: [b] });
    await sleep(50);
  }
  // Every button at once: the D-pad's and the face buttons' pairs cancel.
  await setPad(game, { pressed: Array.from({ length: 17 }, (_, b) => b) });
  await handsStay(game, LEFT_START, RIGHT_START, 300);
  await setPad(game, {});
  const cover = await game.cover();
  assert.equal(cover.shown, false, `the page says: ${cover.text}`);
  await assertSteers(game, 'left', { x: 0, y: -1 }, () => setPad(game, { pressed: [DPAD.up] }), () => setPad(game, {}),
    'the D-pad after every button');
}, withStandIn);

gameTest('a stick held as the page loses and regains the focus steers again', async (game) => {
  await followRealFocus(game);
  await plug(game);
  await centreHand(game, 'left');
  // Held the way the hand has the more room to go (left or right of the
  // middle of its area), as another window takes the focus: the page lets go.
  const way = (await restingHand(game, 'left')).x > 160 ? -1 : 1;
  await setPad(game, { axes: [0.9 * way, 0.15, 0, 0] });
  const other = await focusAway(game);
  const away = await restingHand(game, 'left');
  await handsStay(game, away, await restingHand(game, 'right'), 300);
  await game.page.bringToFront();
  await other.close();
  // The stick, still where it was, steers again.
  const moved = await game.waitForShot((s) => way * ((s.leftHand()?.x ?? away.x) - away.x) > 0, MOVE_TIMEOUT, 10);
  await setPad(game, {});
  assert.ok(moved, 'the hand stayed still with the stick held once the focus was back');
  const rest = await restingHand(game, 'left');
  await handsStay(game, rest, await restingHand(game, 'right'), 300);
}, withStandIn);
