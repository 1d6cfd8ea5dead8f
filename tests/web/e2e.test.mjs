// The built page in a real browser engine (JUGGLE_ENGINE: Chromium,
// Firefox or WebKit), opened from file:// as a player opens it, driven by
// real key events and judged by the canvas's real pixels.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  BALL_RGB, DISC_R, ENGINE, GREY, Game, H, HAND_LIMITS, LEFT_START, MOVE_TIMEOUT, PALETTE16, RIGHT_START, START_TIMEOUT,
  Shot, W, assertCanvasFits, circleRows, flightFrame, focusAway, followRealFocus, gameTest, handsAt, handsStay, keyEvent,
  layout, sleep, waitUntil, withBrowser,
} from './page.mjs';

const LEFT_LIMIT_X = 300; // the left hand's rightmost drawn centre

// The page as it must be drawn: black, with Allegro's filled circles of
// radius 20 at these drawn centres.
function drawn(discs) {
  const rows = circleRows(DISC_R);
  const px = new Uint32Array(W * H);
  for (const { x, y, rgb } of discs)
    rows.forEach((half, i) => {
      const row = y - DISC_R + i;
      if (row >= 0 && row < H)
        px.fill(rgb, row * W + Math.max(0, x - half), row * W + Math.min(W - 1, x + half) + 1);
    });
  return new Shot(px);
}

// Where two captures differ, as a short list for a failure message.
function differences(got, want) {
  const out = [];
  let count = 0;
  for (let i = 0; i < W * H; i++)
    if (got.px[i] !== want.px[i] && count++ < 8)
      out.push(`(${i % W},${Math.floor(i / W)}) ${got.px[i].toString(16)} not ${want.px[i].toString(16)}`);
  return count ? `${count} pixels differ: ${out.join(', ')}` : '';
}

// The canvas's own size and where and how large the page shows it.
function canvasBox(tab) {
  return tab.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { width: c.width, height: c.height, x: r.x, y: r.y, cssWidth: r.width, cssHeight: r.height };
  });
}

gameTest('the canvas is 640x480, shown at the largest whole zoom that fits the window, or smaller in 4:3', async (game) => {
  // Each size is reached by resizing the same page: the zoom follows.
  const sizes = [
    { width: 800, height: 700, zoom: 1 },
    { width: 1400, height: 1100, zoom: 2 },
    { width: 2000, height: 1600, zoom: 3 },
    { width: 1400, height: 900, zoom: 1 }, // wide enough for 2, not tall enough
    { width: 1000, height: 1100, zoom: 1 }, // tall enough for 2, not wide enough
    { width: 500, height: 300, zoom: null }, // smaller than the game: as large as fits
    { width: 1400, height: 1100, zoom: 2 },
  ];
  for (const { width, height, zoom } of sizes) {
    await game.tab.setViewport({ width, height });
    // The page lays itself out again just after the window's resize.
    const laidOut = async () => {
      const seen = await layout(game.tab);
      try {
        assertCanvasFits(seen);
      } catch {
        return null;
      }
      return seen.window.w === width && seen.window.h === height && seen;
    };
    const seen = await waitUntil(laidOut, 2000) || await layout(game.tab);
    assertCanvasFits(seen);
    if (zoom !== null)
      assert.equal(seen.canvas.w, W * zoom, `window ${width}x${height}`);
    assert.deepEqual(seen.pads, { left: null, right: null }, 'thumb pads show without a touch screen');
  }
}, { device: { viewport: { width: 800, height: 700 } } });

gameTest('at zoom 2 every game pixel shows as a sharp 2x2 square of its own colour', async (game) => {
  const { x, y, cssWidth, cssHeight } = await canvasBox(game.tab);
  assert.deepEqual([cssWidth, cssHeight], [1280, 960], 'a page opened in a large window starts at zoom 2');
  // What the player sees, as the browser composes it.
  const seen = await game.tab.screenshot({ x, y, width: cssWidth, height: cssHeight });
  assert.deepEqual([seen.width, seen.height], [1280, 960]);
  const palette = new Set(PALETTE16);
  let blurred = 0, foreign = 0;
  const game1x = new Uint32Array(W * H);
  for (let y = 0; y < 960; y += 2)
    for (let x = 0; x < 1280; x += 2) {
      const p = seen.px[y * 1280 + x];
      if (p !== seen.px[y * 1280 + x + 1] || p !== seen.px[(y + 1) * 1280 + x] || p !== seen.px[(y + 1) * 1280 + x + 1])
        blurred++;
      if (!palette.has(p))
        foreign++;
      game1x[(y / 2) * W + x / 2] = p;
    }
  assert.deepEqual({ blurred, foreign }, { blurred: 0, foreign: 0 }, 'squares of mixed or smoothed colours');
  // In its place too: no ball comes near the left hand this early.
  assert.deepEqual(new Shot(game1x).leftHand(), LEFT_START);
}, { device: { viewport: { width: 1400, height: 1100 } } });

gameTest('the first frames show the hands at their start places and ball 0 on its path, exactly as Allegro draws them', async (game) => {
  // Filmed from the page's first moment: the game does not wait for the test.
  await game.record(50, 8000);
  const film = await game.develop();

  let last = -1, lastTime = 0, sightings = 0;
  // Ball 0 flies free until frame 72, when it meets the right hand.
  const MEETS_HAND = 72;
  for (const s of film) {
    if (last >= 60)
      break;
    if (s.undrawn === W * H)
      continue; // the game has not drawn yet
    assert.equal(s.undrawn, 0, 'the canvas was drawn in part');
    const c = s.disc(BALL_RGB[0]);
    if (!c) {
      // Only a screen cleared before the first frame may lack ball 0.
      assert.equal(s.colours().size, 0, `ball 0 missing after its frame ${last}`);
      continue;
    }
    // A frame rests at least 10 ms: on a slow film the ball may have met the
    // hand since it was last seen, and then has left its path.
    if (last >= 0 && last + (s.time - lastTime) / 10 >= MEETS_HAND && flightFrame(c) < 0)
      break;
    const n = flightFrame(c);
    assert.ok(n >= 0, `ball 0 off its path at ${c.x},${c.y}`);
    assert.ok(n >= last, `ball 0 went back from frame ${last} to ${n}`);
    assert.ok(!s.has(BALL_RGB[1]), `ball 1 showed in ball 0's frame ${n}`);
    // Until ball 0 meets the right hand nothing else is on the canvas: the
    // whole frame is known to the pixel.
    const want = drawn([{ ...LEFT_START, rgb: GREY }, { ...RIGHT_START, rgb: GREY }, { ...c, rgb: BALL_RGB[0] }]);
    assert.equal(differences(s, want), '', `ball 0's frame ${n}`);
    last = n;
    lastTime = s.time;
    sightings++;
  }
  assert.ok(last >= 60, `ball 0 last seen in free flight at frame ${last}`);
  assert.ok(sightings >= 5, `ball 0 seen ${sightings} times`);

  // Ball 1 enters 100 frames after ball 0, at the launch point.
  let second = film.map((s) => s.disc(BALL_RGB[1])).find((c) => c);
  if (!second)
    second = (await game.waitForShot((s) => s.disc(BALL_RGB[1]), MOVE_TIMEOUT))?.disc(BALL_RGB[1]);
  assert.ok(second, 'ball 1 never appeared');
  assert.ok(flightFrame(second) >= 0, `ball 1 did not start at the launch point: ${second.x},${second.y}`);
}, { started: false });

gameTest('held keys drive each hand to its four corners and keep it there', async (game) => {
  // Each hand keeps to its own half: the middle limits are 40 px apart, and
  // both hands reach column 320 there.
  const drives = [
    { what: 'both up and out', keys: ['KeyW', 'KeyA', 'KeyI', 'KeyL'], left: { x: 20, y: 180 }, right: { x: 620, y: 180 } },
    { what: 'both down and in', keys: ['KeyS', 'KeyD', 'KeyK', 'KeyJ'], left: { x: 300, y: 460 }, right: { x: 340, y: 460 } },
    { what: 'in, left down, right up', keys: ['KeyS', 'KeyD', 'KeyI', 'KeyJ'], left: { x: 300, y: 460 }, right: { x: 340, y: 180 } },
    { what: 'both down and out', keys: ['KeyS', 'KeyA', 'KeyK', 'KeyL'], left: { x: 20, y: 460 }, right: { x: 620, y: 460 } },
    { what: 'both up and in', keys: ['KeyW', 'KeyD', 'KeyI', 'KeyJ'], left: { x: 300, y: 180 }, right: { x: 340, y: 180 } },
  ];
  for (const d of drives) {
    await game.press(d.keys);
    try {
      const reached = await game.waitForShot((s) => handsAt(s, d.left, d.right), MOVE_TIMEOUT);
      assert.ok(reached, `${d.what}: the hands never reached their limits: ${(await game.shot()).describe()}`);
      // Held on past the limit: the hands must stay there.
      await handsStay(game, d.left, d.right, 500);
    } finally {
      await game.release(d.keys);
    }
  }
});

gameTest('with both keys of every pair held the hands stay still; one of each let go, the others steer', async (game, t) => {
  const all = ['KeyA', 'KeyD', 'KeyW', 'KeyS', 'KeyJ', 'KeyL', 'KeyI', 'KeyK'];
  const letGo = ['KeyD', 'KeyS', 'KeyJ', 'KeyK'];
  const held = new Set(all);
  await game.press(all);
  try {
    await sleep(300);
    const s = await game.waitForShot((shot) => shot.leftHand() && shot.rightHand(), MOVE_TIMEOUT);
    assert.ok(s, 'the hands never showed whole');
    const left = s.leftHand(), right = s.rightHand();
    // Chromium can still hand the page the first keys a frame or two before
    // the rest (seen once in five runs: 3 px).
    await t.test('the hands are still near their start places', {
      skip: ENGINE === 'firefox' && "Firefox's driver hands the page a chord's keys one at a time, over as much as " +
        'half a second, and the hands go their way until the last arrives',
    }, () => {
      for (const [hand, start] of [[left, LEFT_START], [right, RIGHT_START]])
        assert.ok(Math.abs(hand.x - start.x) <= 6 && Math.abs(hand.y - start.y) <= 6,
          `a hand went from ${JSON.stringify(start)} to ${JSON.stringify(hand)} with its keys held`);
    });
    // A hand held at a limit stays there whatever its keys do.
    for (const [hand, at] of [['left', left], ['right', right]])
      assert.ok(!HAND_LIMITS[hand].x.includes(at.x) && !HAND_LIMITS[hand].y.includes(at.y),
        `the ${hand} hand is at a limit, ${JSON.stringify(at)}, with every key held`);
    await handsStay(game, left, right, 1000);
    // Hands at rest look the same whether the page saw the eight keys or
    // none: with one key of each pair let go, the other four must steer both
    // hands up and out, which fails if any of the eight was lost.
    await game.release(letGo);
    letGo.forEach((k) => held.delete(k));
    const steered = await game.waitForShot((shot) => {
      const l = shot.leftHand(), r = shot.rightHand();
      return l && r && l.x < left.x && l.y < left.y && r.x > right.x && r.y < right.y;
    }, MOVE_TIMEOUT);
    const from = JSON.stringify({ left, right });
    assert.ok(steered, `A, W, L and I alone did not steer both hands up and out from ${from}: ${(await game.shot()).describe()}`);
  } finally {
    await game.release([...held]);
  }
});

// Holds one key, given as its event, while check runs.
async function holding(game, event, check) {
  await game.key('keyDown', event);
  try {
    await check();
  } finally {
    // A key going up types nothing.
    const { text, ...up } = typeof event === 'string' ? keyEvent(event) : event;
    await game.key('keyUp', up);
  }
}

// Chromium takes each key's place and label as sent; WebKitGTK reads the
// X server's keyboard, set to French (AZERTY) here, and places a key by the
// character it types.
gameTest('keys are read by their place, not by their label', async (game) => {
  // On an AZERTY keyboard the key labelled W sits in Z's place, which steers
  // nothing...
  await holding(game, { code: 'KeyZ', key: 'w', text: 'w', windowsVirtualKeyCode: 87 },
    () => handsStay(game, LEFT_START, RIGHT_START, 500));
  // ...and the key in W's place, labelled Z, moves the left hand up.
  await holding(game, { code: 'KeyW', key: 'z', text: 'z', windowsVirtualKeyCode: 90 }, async () => {
    const up = await game.waitForShot((s) => {
      const l = s.leftHand();
      return l && l.x === LEFT_START.x && l.y < LEFT_START.y - 20 && handsAt(s, l, RIGHT_START);
    }, MOVE_TIMEOUT);
    assert.ok(up, 'the left hand did not go straight up');
  });
}, {
  skip: {
    firefox: "Firefox's WebDriver key actions place a key by the character it types on a US keyboard: " +
      'no driver here gives Firefox a key whose label differs from its place',
  },
  options: { keyboard: 'fr' },
});

// A click in the middle of an element of the page.
async function clickOn(game, id) {
  const box = await game.tab.evaluate((which) => {
    const r = document.getElementById(which).getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, id);
  await game.tab.click(box.x, box.y);
}

// A click on the cover, in the middle of the game.
const clickCover = (game) => clickOn(game, 'cover');

// Firefox's and WebKit's drivers click inside the browser, where no window
// manager sees it: a click on a page behind another window or tab does not
// bring it to the front, as a player's click does.
const CLICK_NO_RAISE = "the driver's click does not raise the page's window: the window manager never sees it";
const clickNoRaise = { firefox: CLICK_NO_RAISE, webkit: CLICK_NO_RAISE };

const refocusWays = [
  { how: 'brought to the front', refocus: (game) => game.tab.bringToFront() },
  // As a player does: a click on the cover over the game.
  { how: 'clicked', refocus: clickCover, skip: clickNoRaise },
];

for (const { how, refocus, skip } of refocusWays)
  gameTest(`losing the focus lets go of a held key and covers the game until the page is ${how}`, async (game) => {
    await followRealFocus(game);
    await game.key('keyDown', 'KeyD');
    const moving = await game.waitForShot((s) => s.leftHand()?.x > LEFT_START.x, MOVE_TIMEOUT);
    assert.ok(moving, 'D did not move the left hand');
    // D stays down: its release never reaches the page.
    await focusAway(game);

    // A few frames for the news to reach the game, then still.
    await sleep(300);
    const settled = (await game.waitForShot((s) => s.leftHand(), MOVE_TIMEOUT))?.leftHand();
    assert.ok(settled, 'the left hand no longer showed');
    assert.ok(settled.x < LEFT_LIMIT_X, 'the hand ran on to its limit');
    await handsStay(game, settled, RIGHT_START, 500);
    assert.deepEqual(await game.cover(), { shown: true, text: 'Click to play', again: false });
    // Let go while another window has the focus: the page never hears it.
    // (A key still held at the return steers again with its repeats, which
    // the focus tests show.)
    await game.key('keyUp', 'KeyD');

    await refocus(game);
    assert.ok(await waitUntil(async () => !(await game.cover()).shown, 2000), 'the cover stayed');
    assert.ok(await game.tab.evaluate(() => document.hasFocus()));
    // Nothing is held: the hand waits for a new press.
    await handsStay(game, settled, RIGHT_START, 500);
    await holding(game, 'KeyD', async () => {
      assert.ok(await game.waitForShot((s) => s.leftHand()?.x > settled.x, MOVE_TIMEOUT),
        'D did not move the hand after the page got the focus back');
    });
  }, { skip });

gameTest('ESC ends the game, the page says so until Play again starts a new one', async (game) => {
  await holding(game, 'Escape', () => sleep(50));
  const ended = await waitUntil(async () => {
    const c = await game.cover();
    return c.shown && c.text === 'The game has ended.' && c.again;
  }, MOVE_TIMEOUT);
  assert.ok(ended, `the page did not say the game ended: ${JSON.stringify(await game.cover())}`);

  // Keys and focus changes after the end change nothing and raise nothing.
  await followRealFocus(game);
  await holding(game, 'KeyD', () => sleep(100));
  await holding(game, 'Escape', () => sleep(50));
  const other = await focusAway(game);
  assert.deepEqual(await game.cover(), { shown: true, text: 'The game has ended.', again: true });
  await game.tab.bringToFront();
  await other.close();
  assert.deepEqual(await game.cover(), { shown: true, text: 'The game has ended.', again: true });

  // Play again loads the page anew: the old document's mark goes with it
  // (and, in WebKit, the errors it noted itself: read first).
  await game.tab.evaluate(() => { window.__oldGame = true; });
  await game.tab.collect();
  await clickOn(game, 'again');
  assert.ok(await waitUntil(() => game.tab.evaluate('!window.__oldGame').catch(() => false), START_TIMEOUT),
    'Play again did not load a new game');
  await game.tab.watch();
  assert.ok(await game.waitForShot((s) => handsAt(s, LEFT_START, RIGHT_START), START_TIMEOUT),
    'the new game did not show its hands');
  assert.equal((await game.cover()).shown, false);
  await holding(game, 'KeyD', async () => {
    assert.ok(await game.waitForShot((s) => s.leftHand()?.x > LEFT_START.x, MOVE_TIMEOUT),
      'the new game did not take keys');
  });
});

gameTest('a page opened behind another says Click to play from the start, and a click lets the player in', async (game) => {
  assert.ok(await waitUntil(() => game.tab.evaluate(() => !document.hasFocus()), 2000), 'the page had the focus');
  assert.ok(await waitUntil(async () => {
    const c = await game.cover();
    return c.shown && c.text === 'Click to play' && !c.again;
  }, 2000), `no cover: ${JSON.stringify(await game.cover())}`);
  // The game runs behind it all the same.
  assert.ok(await game.waitForShot((s) => handsAt(s, LEFT_START, RIGHT_START), START_TIMEOUT),
    'the hands never showed at their start places');
  await clickCover(game);
  assert.ok(await waitUntil(async () => !(await game.cover()).shown, 2000), 'the cover stayed');
  await holding(game, 'KeyD', async () => {
    assert.ok(await game.waitForShot((s) => s.leftHand()?.x > LEFT_START.x, MOVE_TIMEOUT),
      'D did not move the left hand');
  });
}, {
  started: false,
  prepare: async (game) => {
    if (ENGINE === 'chromium')
      await game.cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
    game.behind = await game.tab.newTab();
  },
  skip: {
    firefox: CLICK_NO_RAISE,
    webkit: "WebKit's driver loads a page only in the window it has switched to, which takes that window to the front",
  },
});

// A browser that cannot run the game gets a message, not a blank page: the
// missing part is taken away before the page's own script runs. The game's
// loader may complain on the console then; nothing may be fetched.
const unable = [
  { lacking: 'WebAssembly', take: () => { delete window.WebAssembly; },
    says: 'This browser cannot run the game: it has no WebAssembly.' },
  { lacking: 'a 2D canvas', take: () => { HTMLCanvasElement.prototype.getContext = () => null; },
    says: 'This browser cannot run the game: it cannot draw on a canvas.' },
];
for (const { lacking, take, says } of unable)
  test(`a browser without ${lacking} is told why the game cannot run`, {
    skip: ENGINE === 'webkit' && "classic WebDriver runs no script before the page's own, which is how a lack is made",
  }, async () => {
    await withBrowser(async (browser) => {
      const game = await Game.open(browser, undefined, (g) => g.tab.beforeLoad(take));
      const told = await waitUntil(async () => {
        const c = await game.cover();
        return c.shown && c.text === says && !c.again;
      }, START_TIMEOUT);
      assert.ok(told, `the page said: ${JSON.stringify(await game.cover())}`);
      assert.deepEqual(game.problems.filter((p) => p.startsWith('request')), []);
    });
  });
