// The hosting folder as real hosts serve it and as players open it: files
// kept fresh for minutes by the host, answers that vary on the request's
// headers, a publish half done or two close together, storage cleared.
import assert from 'node:assert/strict';
import { cpSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import {
  APP_DIR, BASE, CHECK_EACH_TIME, WORKER_TIMEOUT, buildOf, checkForUpdate, markedBuild, offline, plays, shownBuild,
  withApp, withWork, workerReady,
} from './host.mjs';
import { sleep, waitUntil } from './page.mjs';

// Hosts as they are met: one that lets browsers keep every file for ten
// minutes unasked, and one that says its answers vary on Accept.
const HOSTS = [
  { what: 'a host that lets files be kept 10 minutes', headers: { 'Cache-Control': 'max-age=600' } },
  { what: 'a host that varies on Accept', headers: { ...CHECK_EACH_TIME, Vary: 'Accept' } },
];

// Every file of the folder the page loads by itself or the browser for it.
const ICONS = ['apple-touch-icon.png', 'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'];

// Opens the game as a player does, typing its address or tapping its icon:
// a navigation from elsewhere, not a reload.
async function open(game, url) {
  await game.page.goto('about:blank');
  return game.page.goto(url, { waitUntil: 'domcontentloaded' });
}

// Waits until the origin's caches hold this build alone.
async function keptAlone(game, folder) {
  const id = buildOf(folder);
  const names = await waitUntil(async () => {
    const n = await game.page.evaluate(() => caches.keys());
    return n.length === 1 && n[0].endsWith(` ${id}`) ? n : null;
  }, WORKER_TIMEOUT);
  assert.ok(names, `the caches never came to hold build ${id} alone: ${await game.page.evaluate(() => caches.keys())}`);
}

// Cut off from the host, the game opens and plays the build of this mark.
async function playsOffline(site, game, mark) {
  await offline(site, game);
  await open(game, site.url);
  await plays(game);
  assert.equal(await shownBuild(game.page), mark, 'offline, another build came back');
}

// Whether a worker waits to take over.
function waiting(page) {
  return page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).waiting !== null);
}

// Holds the host's answers for these files of the folder served now until
// the function returned is called.
function hold(site, names) {
  let release = null;
  const open = new Promise((resolve) => { release = resolve; });
  const root = site.root, before = site.gate;
  site.gate = (name) => (site.root === root && names.includes(name) ? open : before(name));
  return release;
}

for (const { what, headers } of HOSTS)
  test(`from ${what}: a new build shows at the first opening, and offline every file loads from the worker`, async () => {
    await withWork(async (work) => {
      const next = markedBuild(work, 'new');
      await withApp(async (site, game) => {
        await open(game, site.url);
        await plays(game);
        assert.ok(await workerReady(game.page), 'no worker became active');

        site.root = next;
        await open(game, site.url);
        assert.equal(await shownBuild(game.page), 'new', 'the first opening after the publish showed the old build');
        await keptAlone(game, next);

        await playsOffline(site, game, 'new');
        const loads = await game.page.evaluate((names) => Promise.all(names.map((name) => new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve(`${name} loads`);
          img.onerror = () => resolve(`${name} fails`);
          img.src = name;
        }))), ICONS);
        assert.deepEqual(loads, ICONS.map((name) => `${name} loads`));
        const { url, errors, data } = await game.cdp.send('Page.getAppManifest');
        assert.deepEqual(errors, [], `offline, the manifest at ${url} had faults`);
        assert.equal(JSON.parse(data).name, 'juggle', `offline, the manifest at ${url} did not load`);
      }, { headers });
    });
  });

test('with its kept copy cleared, the game keeps itself again at the next opening, and with no network says it must', async () => {
  // The browser names the worker's answer (503) in the console.
  const expected = (p) => /status of 503/.test(p);
  const clear = (game) => game.page.evaluate(async () => Promise.all((await caches.keys()).map((n) => caches.delete(n))));
  await withApp(async (site, game) => {
    await open(game, site.url);
    await plays(game);
    assert.ok(await workerReady(game.page), 'no worker became active');
    await clear(game);
    await open(game, site.url);
    await keptAlone(game, APP_DIR);

    await clear(game);
    await offline(site, game);
    const answer = await open(game, site.url);
    assert.equal(answer?.status(), 503);
    assert.match(await game.page.locator('body').innerText(), /needs a network once/);
  }, { expected });
});

test('a publish half done (a new worker beside the old page) is not installed, and once done it is', async () => {
  await withWork(async (work) => {
    const next = markedBuild(work, 'new');
    const mixed = path.join(work, 'mixed');
    cpSync(next, mixed, { recursive: true });
    cpSync(path.join(APP_DIR, 'index.html'), path.join(mixed, 'index.html'));
    // The install's check of the page fails, and Chromium says so.
    const expected = (p) => /integrity/.test(p) && /index\.html/.test(p);
    await withApp(async (site, game) => {
      await open(game, site.url);
      await plays(game);
      assert.ok(await workerReady(game.page), 'no worker became active');

      site.root = mixed;
      assert.equal(await checkForUpdate(game.tab), 'redundant', 'the half-done publish was installed');
      await keptAlone(game, APP_DIR);

      site.root = next;
      await open(game, site.url);
      assert.equal(await shownBuild(game.page), 'new');
      await keptAlone(game, next);
      await playsOffline(site, game, 'new');
    }, { expected });
  });
});

// The player closed the game while a new build came in, leaving its cache
// half filled; at a later opening the connection drops again.
test('an install cut short leaves no half-filled copy once the same build fails to install again', async () => {
  await withWork(async (work) => {
    const next = markedBuild(work, 'new');
    // The browser names the file it could not fetch.
    const expected = (p) => /icon-512\.png|Failed to fetch/.test(p);
    await withApp(async (site, game) => {
      await open(game, site.url);
      await plays(game);
      assert.ok(await workerReady(game.page), 'no worker became active');
      await game.page.evaluate(async (id) => {
        const [inUse] = await caches.keys();
        const half = await caches.open(inUse.replace(/\S+$/, id));
        await half.put('index.html', await caches.match('index.html'));
      }, buildOf(next));

      site.root = next;
      site.answer = (pathname, res) => site.root === next && pathname === `${BASE}icon-512.png` && !!res.socket.destroy();
      assert.equal(await checkForUpdate(game.tab), 'redundant', 'the build was installed with a file missing');
      await keptAlone(game, APP_DIR);
      await playsOffline(site, game, 'old');
    }, { expected });
  });
});

// The second build comes in over a slow network, and the third is published
// while it does (so some of what comes in is the third's); the player opens
// the game again.
test('two builds published within a second leave the newer one playing offline', async () => {
  await withWork(async (work) => {
    const second = markedBuild(work, 'second');
    const third = markedBuild(work, 'third');
    // The second build's files that come from the third fail their check,
    // and Chromium says so.
    const expected = (p) => /integrity/.test(p);
    await withApp(async (site, game) => {
      await open(game, site.url);
      await plays(game);
      assert.ok(await workerReady(game.page), 'no worker became active');

      site.root = second;
      const letSecond = hold(site, ['index.html', 'manifest.webmanifest', ...ICONS]);
      const asked = site.asked.length;
      const secondDone = checkForUpdate(game.tab);
      secondDone.catch(() => {});
      assert.ok(await waitUntil(() => site.asked.slice(asked).some((n) => n !== 'service-worker.js'), WORKER_TIMEOUT),
        `the second build is not being installed: the host was asked for ${site.asked.slice(asked)}`);
      await sleep(500);
      site.root = third;
      letSecond();
      assert.ok(['activated', 'redundant'].includes(await secondDone));

      await open(game, site.url);
      assert.equal(await shownBuild(game.page), 'third');
      await keptAlone(game, third);
      await playsOffline(site, game, 'third');
    }, { expected });
  });
});
