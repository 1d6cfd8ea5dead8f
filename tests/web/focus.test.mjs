// Keys and thumbs held through what real hands and real screens do to them:
// the page losing and regaining the focus with a key still down, a Mac's
// Cmd eating a key's release, the screen turning under a resting thumb.
import assert from 'node:assert/strict';

import {
  Fingers, LEFT_START, MOVE_TIMEOUT, PHONE_LANDSCAPE, PHONE_PORTRAIT, RIGHT_START, assertSteers, centreHand,
  focusAway, followRealFocus, gameTest, handsStay, keyEvent, restingHand, waitUntil,
} from './page.mjs';

// The left Meta key (Cmd on a Mac), and CDP's modifier bit for it.
const META = { code: 'MetaLeft', key: 'Meta', windowsVirtualKeyCode: 91 };
const META_HELD = 4;

// The way the left hand has the more room to go, left or right of the
// middle of its area (x 160), with its key: a hand brought near the middle
// by keys on a busy machine may stop well off it.
async function roomier(game) {
  const at = await restingHand(game, 'left');
  return at.x > 160 ? { key: 'KeyA', dir: { x: -1, y: 0 } } : { key: 'KeyD', dir: { x: 1, y: 0 } };
}

// The page gets the focus back from the page that took it.
async function focusBack(game, other) {
  await game.page.bringToFront();
  assert.ok(await waitUntil(() => game.page.evaluate(() => document.hasFocus()), 2000),
    'the page did not get the focus back');
  await other.close();
}

gameTest('a key held as the page loses and regains the focus steers again with its first repeat', async (game) => {
  await followRealFocus(game);
  await centreHand(game, 'left');
  const { key, dir } = await roomier(game);
  // Held as another window takes the focus: the page lets go.
  await game.key('keyDown', key);
  const other = await focusAway(game);
  await restingHand(game, 'left');
  await focusBack(game, other);
  // Still held, the key now sends only repeats, as a held key does.
  const repeat = { type: 'keyDown', ...keyEvent(key), autoRepeat: true };
  await assertSteers(game, 'left', dir, () => game.cdp.send('Input.dispatchKeyEvent', repeat),
    () => game.key('keyUp', key), `${key} still held once the focus is back, repeating`);
});

gameTest('a key whose release Cmd kept back is let go with Cmd', async (game) => {
  await centreHand(game, 'left');
  const { key, dir } = await roomier(game);
  // macOS sends the key's keydown under Cmd but not its keyup.
  await assertSteers(game, 'left', dir, async () => {
    await game.key('keyDown', META);
    await game.cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...keyEvent(key), modifiers: META_HELD });
  }, () => game.key('keyUp', META), `${key} pressed and released with Cmd held, then Cmd let go`);
  // The keyboard holds nothing more; W steers alone.
  await assertSteers(game, 'left', { x: 0, y: -1 }, () => game.key('keyDown', 'KeyW'), () => game.key('keyUp', 'KeyW'),
    'W after Cmd');
});

// Where a point on a landscape screen is once the phone is turned to
// portrait (the landscape's left edge comes to the top).
const turned = (p) => ({ x: PHONE_LANDSCAPE.viewport.height - p.y, y: p.x });

for (const { where, point } of [
  { where: 'stays where it was on the glass', point: (before) => turned(before) },
  { where: 'goes to the pad\'s new centre', point: (before, after) => after },
])
  gameTest(`a thumb resting on its pad as the phone turns steers nothing when it ${where}`, async (game) => {
    const fingers = new Fingers(game);
    const before = await game.pad('left');
    await fingers.place({ 1: before });
    await handsStay(game, LEFT_START, RIGHT_START, 200);
    await game.page.setViewportSize(PHONE_PORTRAIT.viewport);
    // The page lays itself out on each of the turn's resize events, so the
    // pad can pass through a place on its way: it is where it settles.
    let seen = before;
    const after = await waitUntil(async () => {
      const p = await game.pad('left');
      const settled = (p.x !== before.x || p.y !== before.y) && p.x === seen.x && p.y === seen.y;
      seen = p;
      return settled ? p : null;
    }, MOVE_TIMEOUT, 100);
    assert.ok(after, 'the pad did not move as the phone turned');
    // A resting thumb still trembles: it moves a pixel or two.
    const at = point(before, after);
    await fingers.move({ 1: { x: at.x + 1, y: at.y } });
    await fingers.move({ 1: { x: at.x, y: at.y + 1 } });
    await handsStay(game, LEFT_START, RIGHT_START, 500);
    await fingers.lift(1);
    // Put down again, the thumb steers from the pad where it is now.
    await assertSteers(game, 'left', { x: 0, y: -1 }, () => fingers.place({ 2: { x: after.x, y: after.y - 0.8 * after.r } }),
      () => fingers.lift(2), 'a thumb put down again above the turned pad\'s centre');
  }, { device: PHONE_LANDSCAPE });
