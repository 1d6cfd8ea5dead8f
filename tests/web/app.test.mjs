// The folder that hosts the game as an installable app, served as a static
// host serves it (from 127.0.0.1, under a sub-path) to a real browser engine
// (JUGGLE_ENGINE) with a profile of its own: what it installs, that it plays
// there and offline, that a new build reaches the player, and that it holds
// on hosts that redirect, share a site or run short of room.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import {
  APP_DIR, BASE, CHECK_EACH_TIME, NOT_FOUND, WORKER_TIMEOUT, buildOf, checkForUpdate, markedBuild, offline, plays,
  showsGame, shownBuild, withApp, withWork, workerReady, workerRelease,
} from './host.mjs';
import { ENGINE, GREY, decodePng, waitUntil } from './page.mjs';

// Width and height of a PNG, and whether it can be transparent anywhere
// (an alpha channel, grey with alpha, or a transparency chunk).
function pngFacts(png) {
  const colourType = png[25];
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20),
    transparent: colourType === 4 || colourType === 6 || png.includes('tRNS') };
}

test('the manifest, the icons and the policy are what a strict installable page needs', () => {
  const manifest = JSON.parse(readFileSync(path.join(APP_DIR, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'juggle');
  assert.ok(['fullscreen', 'standalone'].includes(manifest.display), `display ${manifest.display}`);
  assert.equal(manifest.background_color, '#000000');
  assert.equal(manifest.theme_color, '#000000');
  // Relative and inside the folder, so that it works at any path of any host.
  for (const key of ['start_url', 'scope'])
    assert.match(manifest[key], /^\.\//, `${key} ${manifest[key]}`);
  // The app's identity, whatever start_url becomes. Browsers resolve it
  // against the origin alone: a path would be another app's of the site.
  assert.match(manifest.id ?? '', /^[a-z][a-z0-9-]*$/, `id ${manifest.id}`);

  const kinds = new Set();
  for (const icon of manifest.icons) {
    assert.doesNotMatch(icon.src, /^\/|:|\.\./, `icon address ${icon.src}`);
    const png = readFileSync(path.join(APP_DIR, icon.src));
    const facts = pngFacts(png);
    assert.equal(`${facts.width}x${facts.height}`, icon.sizes, `${icon.src} is not as large as it says`);
    kinds.add(`${icon.sizes} ${icon.purpose ?? 'any'}`);
    if (icon.purpose !== 'maskable')
      continue;
    // A launcher crops a maskable icon to as little as the circle of 80 % of
    // its width and fills what is transparent: it must be opaque, and all of
    // the picture inside that circle.
    assert.ok(!facts.transparent, `${icon.src} can be transparent`);
    const { width, px } = decodePng(png);
    const safe = 0.4 * width, mid = (width - 1) / 2;
    const outside = px.filter((p, i) => p !== 0 && Math.hypot(i % width - mid, Math.floor(i / width) - mid) > safe);
    assert.equal(outside.length, 0, `${icon.src} draws outside its safe circle`);
    assert.ok(px.includes(GREY), `${icon.src} shows no hands`);
  }
  for (const kind of ['192x192 any', '512x512 any', '512x512 maskable'])
    assert.ok(kinds.has(kind), `no ${kind} icon among ${[...kinds].join(', ')}`);

  // Its own files and what the page carries inside: nothing from anywhere
  // else, no inline code but by hash, no eval.
  const page = readFileSync(path.join(APP_DIR, 'index.html'), 'utf8');
  assert.equal(manifest.lang, /<html lang="([^"]+)"/.exec(page)?.[1], 'the manifest and the page differ in language');
  const policy = new Map(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(page)[1]
    .split(';').map((d) => d.trim().split(/\s+/)).map(([name, ...sources]) => [name, sources]));
  assert.deepEqual(policy.get('default-src'), ["'none'"]);
  for (const [name, sources] of policy)
    for (const s of sources)
      assert.match(s, /^('none'|'self'|'wasm-unsafe-eval'|'sha256-[A-Za-z0-9+/]+=*'|data:)$/, `${name} ${s}`);
  for (const name of ['manifest-src', 'worker-src', 'img-src'])
    assert.ok(policy.get(name)?.includes("'self'"), `${name} does not allow the folder's own files`);
});

test('served, the page plays, Chromium can install it, and it plays again from its copy when the host hangs or is gone', async (t) => {
  await withApp(async (site, game) => {
    await game.tab.goto(site.url);
    await plays(game);
    assert.equal(await workerReady(game.tab), `${site.url}service-worker.js`);
    // Whether the browser would install the page only Chromium's driver can
    // ask (CDP); Firefox on a desktop installs no web app at all, and
    // WebKit's home-screen install is Safari's on an iPhone.
    if (ENGINE === 'chromium') {
      const { installabilityErrors } = await game.cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, [], 'Chromium would not install the page');
      const { errors } = await game.cdp.send('Page.getAppManifest');
      assert.deepEqual(errors, [], 'Chromium found faults in the manifest');
      const { appId } = await game.cdp.send('Page.getAppId');
      assert.equal(appId, `${site.origin}/juggle`, 'the app is not known by the id its manifest gives');
    } else {
      t.diagnostic(`installability not checked: ${ENGINE}'s driver cannot ask it`);
    }

    // Only the worker's copy can answer these loads.
    site.silent = true;
    await game.tab.reload();
    await plays(game);
    await offline(site, game);
    await game.tab.reload();
    await plays(game);
  });
});

test('a new build served in place of the old one shows by the second load, and plays offline', async (t) => {
  const work = mkdtempSync(path.join(tmpdir(), 'juggle-update-'));
  try {
    const next = markedBuild(work, 'new');
    const build = (game) => shownBuild(game.tab);

    await withApp(async (site, game) => {
      await game.tab.goto(site.url);
      await plays(game);
      assert.ok(await workerReady(game.tab), 'no worker became active');
      assert.equal(await build(game), 'old');

      site.root = next;
      let shownAt = 0;
      for (let load = 1; load <= 2 && !shownAt; load++) {
        await game.tab.reload();
        await game.tab.waitForDocument();
        if (await build(game) === 'new')
          shownAt = load;
      }
      assert.ok(shownAt, 'the new build did not show at the first or the second load');
      t.diagnostic(`the new build showed at load ${shownAt} after it was published`);

      // Its worker takes the new build in whole and drops the old one.
      const id = buildOf(next);
      const kept = await waitUntil(async () => {
        const names = await game.tab.evaluate(() => caches.keys());
        return names.length === 1 && names[0].endsWith(` ${id}`);
      }, WORKER_TIMEOUT);
      assert.ok(kept, `the caches never came to hold the new build (${id}) alone`);

      await offline(site, game);
      await game.tab.reload();
      await plays(game);
      assert.equal(await build(game), 'new', 'offline, the old build came back');
    });
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

// Opens the game and waits until its worker has kept the build.
async function installed(site, game) {
  await game.tab.goto(site.url);
  await plays(game);
  assert.ok(await workerReady(game.tab), 'no worker became active');
}

// The "pretty address" rule of several static hosts: the page's own name
// sent on to the folder's address.
test('from a host that sends index.html on to ./ with a 301, the game kept plays offline', async () => {
  await withApp(async (site, game) => {
    site.answer = (pathname, res) => pathname === `${BASE}index.html` && !!res.writeHead(301, { Location: BASE }).end();
    await installed(site, game);
    await offline(site, game);
    await game.tab.reload();
    await plays(game);
  });
});

test('a release of the worker alone whose install fails leaves the build kept playing offline', async () => {
  await withWork(async (work) => {
    const release = workerRelease(work);
    // The browser names the file it could not fetch.
    const expected = (p) => /icon-512\.png|Failed to fetch|NetworkError/.test(p);
    await withApp(async (site, game) => {
      await installed(site, game);
      site.root = release;
      // The connection drops while one of the release's files comes in.
      site.answer = (pathname, res) => site.root === release && pathname === `${BASE}icon-512.png` && !!res.socket.destroy();
      assert.equal(await checkForUpdate(game.tab), 'redundant', 'the release was installed with a file missing');
      await offline(site, game);
      await game.tab.reload();
      await plays(game);
    }, { expected });
  });
});

test('hosted at the root of a site beside its other pages, the worker answers for the game alone', async () => {
  const blog = '<!DOCTYPE html><title>Blog</title><p>Another page of the site.</p>';
  // The browser names the 404 and what it could not reach offline.
  const expected = (p) => /status of 404|ERR_INTERNET_DISCONNECTED|blog|data\.json/.test(p);
  await withApp(async (site, game) => {
    site.answer = (pathname, res) => pathname === '/blog/' &&
      !!res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', ...CHECK_EACH_TIME }).end(blog);
    await installed(site, game);

    await game.tab.goto(`${site.origin}/no-such-page`);
    assert.match(await game.tab.evaluate(() => document.body.innerHTML), new RegExp(/<p>(.*)/.exec(NOT_FOUND)[1]),
      'a page the host has not was not its 404');
    // Where the engine tells the navigation's status.
    const status = await game.tab.evaluate(() => performance.getEntriesByType('navigation')[0]?.responseStatus ?? null);
    assert.ok(status === null || status === 404, `a page the host has not came with status ${status}`);

    // What another page asks for fails offline as it would with no worker.
    assert.ok(await game.tab.evaluate(() => navigator.serviceWorker.controller !== null),
      'the worker does not control the other page');
    await offline(site, game);
    const data = await game.tab.evaluate(() => fetch('/data.json').then((a) => `status ${a.status}`, (e) => e.name));
    assert.equal(data, 'TypeError', 'offline, the other page\'s fetch was answered');
    for (const own of ['', 'index.html?from=home']) {
      await game.tab.goto(`${site.url}${own}`);
      await plays(game);
    }
    // The browser's own error page, which some drivers never see load.
    await game.tab.goto(`${site.origin}/blog/`).catch(() => {});
    // Watched from here as any page is, where the driver's wait for it
    // gave up before it could be.
    await game.tab.watch();
    assert.ok(!(await showsGame(game.tab)), 'offline, another page of the site showed the game');
  }, { base: '/', expected });
});

// Another build kept beside the one in use, as one whose deletion was cut
// short when the one in use took over: a copy of it.
function keepOlderBuild(tab) {
  return tab.evaluate(async () => {
    const [inUse] = await caches.keys();
    const from = await caches.open(inUse), older = await caches.open(`${inUse} older`);
    for (const request of await from.keys())
      await older.put(request, await from.match(request));
  });
}

// Room for so many builds of the size of the one kept, and whether another
// is kept from before; the build that then plays offline, and whether the
// worker says it had no room.
const ROOM = [
  { what: 'with room for one build but not two, the one kept still plays offline after a failed update, and the ' +
    'console says why', builds: 1.5, older: false, update: 'redundant', plays: 'old', says: true },
  { what: 'with room for two builds and a third kept from before, the update makes room and plays offline',
    builds: 2.5, older: true, update: 'activated', plays: 'new', says: false },
];

// Chromium's driver alone can set an origin's quota (CDP) once the first
// build is kept; Firefox's storage limit is a preference of the whole
// browser read at its start, and WebKit's driver has none.
for (const { what, builds, older, update, plays: mark, says } of ROOM)
  test(what, { skip: ENGINE !== 'chromium' && `${ENGINE}'s driver cannot set an origin's quota` }, async () => {
    await withWork(async (work) => {
      const next = markedBuild(work, 'new');
      const expected = (p) => /quota/i.test(p);
      await withApp(async (site, game) => {
        const said = [];
        game.context.on('serviceworker', (w) => w.on('console', (m) => said.push(m.text())));
        await installed(site, game);
        const { usage } = await game.tab.evaluate(() => navigator.storage.estimate());
        // The page lets go of the caches it opened, as it would.
        if (older) {
          await keepOlderBuild(game.tab);
          await game.tab.reload();
        }
        await game.cdp.send('Storage.overrideQuotaForOrigin', { origin: site.origin, quotaSize: Math.round(usage * builds) });

        site.root = next;
        assert.equal(await checkForUpdate(game.tab), update);
        assert.equal(said.some((m) => /no room/.test(m)), says, `the worker said: ${said.join(' | ')}`);
        await offline(site, game);
        await game.tab.reload();
        await plays(game);
        assert.equal(await shownBuild(game.tab), mark);
      }, { expected });
    });
  });
