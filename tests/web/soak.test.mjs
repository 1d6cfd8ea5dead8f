// A minute of random play in real Chromium on a phone's screen, with keys
// and with fingers on the pads and anywhere else: the page must come out of
// it without errors, still drawing, with the game's memory the size it
// started at and the page's JavaScript heap no bigger.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  DESKTOP, Fingers, Game, LEFT_START, PHONE_LANDSCAPE, RIGHT_START, handsAt, layout, sleep, waitUntil, withBrowser,
} from './page.mjs';

const SOAK_MS = Number(process.env.JUGGLE_SOAK_SECONDS || 60) * 1000;
const SEED = process.env.JUGGLE_SOAK_SEED ? Number(process.env.JUGGLE_SOAK_SEED) : Date.now() % 2 ** 32;
// The heap is first weighed once the page has settled in.
const FIRST_WEIGH_MS = 10000;
// What the test's own captures and key events may leave behind.
const HEAP_MARGIN = 1 << 20;

// mulberry32: small, and the same sequence for the same seed anywhere.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
}

// The game's keys, and some the game has no use for, which it must ignore.
const KEYS = ['KeyW', 'KeyA', 'KeyS', 'KeyD', 'KeyI', 'KeyJ', 'KeyK', 'KeyL', 'KeyQ', 'KeyZ', 'Space'];

// Fingers the soak puts down: two thumbs and a stray one.
const FINGER_IDS = [1, 2, 3];

// Sizes after a full collection: the game's memory and the page's heap.
function weigh(page) {
  return page.evaluate(() => {
    gc();
    return { wasm: Module.HEAP8.buffer.byteLength, heap: performance.memory.usedJSHeapSize };
  });
}

test(`${SOAK_MS / 1000} s of random keys and touches (seed ${SEED})`, async (t) => {
  t.diagnostic(`seed ${SEED}: JUGGLE_SOAK_SEED=${SEED} plays this run again`);
  console.log(`soak seed ${SEED}`);
  const next = random(SEED);
  const pick = (list) => list[Math.floor(next() * list.length)];

  await withBrowser(async (browser) => {
    const game = await Game.open(browser, PHONE_LANDSCAPE);
    try {
      assert.ok(await game.waitForShot((s) => handsAt(s, LEFT_START, RIGHT_START), 30000),
        'the hands never showed at their start places');
      const wasmAtStart = (await weigh(game.page)).wasm;
      const fingers = new Fingers(game);
      const { window: screen, pads } = await layout(game.page);
      // Mostly on a pad, in and out of its ring, sometimes anywhere at all,
      // but on the screen: a touch put beyond its edge, where no finger on
      // the page can be, once sent Chromium back to the blank page it had
      // opened with.
      const onScreen = (p) => ({
        x: Math.min(Math.max(p.x, 0), screen.w - 1), y: Math.min(Math.max(p.y, 0), screen.h - 1),
      });
      const somewhere = () => {
        const pad = pads[pick(['left', 'right'])];
        if (next() < 0.2)
          return { x: next() * screen.w, y: next() * screen.h };
        return onScreen({ x: pad.x + (next() * 1.6 - 0.3) * pad.w, y: pad.y + (next() * 1.6 - 0.3) * pad.h });
      };
      let touches = 0;

      const start = Date.now();
      const held = new Set();
      let first = null, presses = 0;
      while (Date.now() - start < SOAK_MS) {
        if (!first && Date.now() - start >= FIRST_WEIGH_MS)
          first = await weigh(game.page);
        const k = pick(KEYS);
        const r = next();
        if (r < 0.5) {
          // A finger goes down, moves, or comes up; now and then the
          // browser cancels every touch.
          const id = pick(FINGER_IDS);
          const t = next();
          if (t < 0.03 && fingers.down.size)
            await fingers.cancel();
          else if (!fingers.down.has(id))
            await fingers.place({ [id]: somewhere() });
          else if (t < 0.7)
            await fingers.move({ [id]: somewhere() });
          else
            await fingers.lift(id);
          touches++;
        } else if (r < 0.6) {
          // A chord of up to four keys going down at once.
          const chord = Array.from({ length: 1 + Math.floor(next() * 4) }, () => pick(KEYS))
            .filter((c, i, a) => !held.has(c) && a.indexOf(c) === i);
          await game.press(chord);
          chord.forEach((c) => held.add(c));
          presses += chord.length;
        } else if (held.has(k)) {
          await game.key('keyUp', k);
          held.delete(k);
        } else {
          await game.key('keyDown', k);
          held.add(k);
          presses++;
        }
        await sleep(Math.floor(next() * 200));
      }
      await game.release([...held]);
      if (fingers.down.size)
        await fingers.lift(...fingers.down.keys());
      const last = await weigh(game.page);

      // Still drawing: both hands whole somewhere in their halves (a ball
      // may pass over one for a moment), and still steered.
      const shown = await game.waitForShot((s) => s.leftHand() && s.rightHand(), 10000);
      let steered = null;
      if (shown) {
        const from = shown.leftHand();
        const [key, moved] = from.x < 160 ? ['KeyD', (x) => x > from.x] : ['KeyA', (x) => x < from.x];
        await game.key('keyDown', key);
        steered = await game.waitForShot((s) => s.leftHand() && moved(s.leftHand().x), 10000);
        await game.key('keyUp', key);
      }
      const report = `${presses} key presses, ${touches} touch events; wasm memory ${wasmAtStart} -> ${last.wasm} bytes; ` +
        `JS heap after gc ${first?.heap} at ${FIRST_WEIGH_MS / 1000} s -> ${last.heap} at the end ` +
        `(${last.heap - (first?.heap ?? 0)} bytes)`;
      t.diagnostic(report);
      console.log(report);
      assert.ok(shown, `the hands no longer showed: ${shown || (await game.shot()).describe()}`);
      assert.ok(steered, 'the left hand no longer followed its keys');
      assert.ok(first, 'the soak ended before the heap was first weighed');
      assert.equal(last.wasm, wasmAtStart, 'the game\'s memory changed size');
      assert.ok(last.heap <= first.heap + HEAP_MARGIN, 'the page\'s heap grew');

      // Held for a few frames: the game looks at its keys once a frame.
      await game.key('keyDown', 'Escape');
      await sleep(100);
      await game.key('keyUp', 'Escape');
      const ended = await waitUntil(async () => {
        const c = await game.cover();
        return c.shown && c.text === 'The game has ended.';
      }, 10000);
      assert.ok(ended, `ESC did not end the game: ${JSON.stringify(await game.cover())}`);
    } catch (e) {
      if (game.problems.length)
        e.message += `\nand while the page was open:\n${game.problems.join('\n')}`;
      throw e;
    }
    assert.deepEqual(game.problems, [], 'the page had errors or made requests');
  }, DESKTOP, { chromiumArgs: ['--js-flags=--expose-gc', '--enable-precise-memory-info'] });
});
