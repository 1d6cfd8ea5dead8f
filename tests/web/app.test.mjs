// The folder that hosts the game as an installable app, served as a static
// host serves it (from 127.0.0.1, under a sub-path) to a real browser engine
// (JUGGLE_ENGINE) with a profile of its own: what it installs, that it plays
// there and offline, and that a new build reaches the player.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import {
  ENGINE, GREY, Game, LEFT_START, PAGE_FILE, RIGHT_START, decodePng, handsAt, launch, waitUntil,
} from './page.mjs';

const APP_DIR = process.env.JUGGLE_APP_DIR;
const WEB_APP = process.env.JUGGLE_WEB_APP;
if (!APP_DIR || !WEB_APP)
  throw new Error('JUGGLE_APP_DIR must name the built folder (build/web/juggle-<version>-web) ' +
    'and JUGGLE_WEB_APP the script that makes it (script/web-app)');
// Not the host's root: an address that is not relative shows.
const BASE = `/${path.basename(APP_DIR)}/`;

// Generous: two cores, shared with builds, and each capture slows the game.
const START_TIMEOUT = 30000;
const MOVE_TIMEOUT = 10000;
const WORKER_TIMEOUT = 30000;

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A static host with the folder site.root (swapped to publish a new build) at
// BASE and nothing else; while site.silent it takes requests and never
// answers, as a network that hangs. Every answer is to be checked again
// before use, so that the browser's own HTTP cache cannot stand in for the
// worker or the network.
async function host(root) {
  const site = { root, silent: false };
  const server = http.createServer((req, res) => {
    if (site.silent)
      return;
    const { pathname } = new URL(req.url, 'http://host');
    const name = pathname === BASE ? 'index.html' : pathname.startsWith(BASE) ? pathname.slice(BASE.length) : '';
    const file = path.join(site.root, name);
    if (!name || name.includes('/') || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache' });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  site.port = server.address().port;
  site.url = `http://127.0.0.1:${site.port}${BASE}`;
  // Gone at once, open connections too, as a host the player cannot reach.
  site.stop = () => new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
  return site;
}

// Runs body(site, game) with the folder at root served and opened in a fresh
// profile, then checks that the page and its worker had no error (where the
// engine shows them) and asked nothing of anywhere but the folder: the
// browser reaches only the host directly, anything else goes to a proxy that
// refuses it. Everything started is stopped.
async function withApp(body, root = APP_DIR) {
  const site = await host(root);
  const profile = mkdtempSync(path.join(tmpdir(), 'juggle-app-'));
  let browser = null;
  try {
    browser = await launch(undefined, { profile, direct: `127.0.0.1:${site.port}` });
    const game = new Game(await browser.open(), (url) => url.startsWith(site.url));
    try {
      await body(site, game);
      await game.tab.collect();
    } catch (e) {
      if (game.problems.length)
        e.message += `\nand while the page was open:\n${game.problems.join('\n')}`;
      throw e;
    }
    assert.deepEqual(game.problems, [], 'the page had errors or asked for something outside its folder');
  } finally {
    await browser?.close();
    await site.stop();
    rmSync(profile, { recursive: true, force: true });
  }
}

// The game runs: both hands at their start places, and a held D moves the
// left one.
async function plays(game) {
  assert.ok(await game.waitForShot((s) => handsAt(s, LEFT_START, RIGHT_START), START_TIMEOUT),
    'the hands never showed at their start places');
  await game.press(['KeyD']);
  const moved = await game.waitForShot((s) => (s.leftHand()?.x ?? 0) > LEFT_START.x, MOVE_TIMEOUT);
  await game.release(['KeyD']);
  assert.ok(moved, 'a held D did not move the left hand');
}

// The address of the page's worker once it is active (from then on the
// build is kept), or null if none is after timeout ms.
async function workerReady(tab, timeout = WORKER_TIMEOUT) {
  return tab.evaluate((ms) => Promise.race([
    navigator.serviceWorker.ready.then((r) => r.active.scriptURL),
    new Promise((resolve) => setTimeout(resolve, ms, null)),
  ]), timeout);
}

// Cuts the player off: the host gone, and in Chromium, whose driver can
// say so, the browser offline too.
async function offline(site, game) {
  await site.stop();
  if (ENGINE === 'chromium')
    await game.tab.setOffline(true);
}

// The build id that a folder's worker names its cache with.
function buildOf(folder) {
  return /const BUILD = '(\w+)'/.exec(readFileSync(path.join(folder, 'service-worker.js'), 'utf8'))[1];
}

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
  // The same game with a mark in its head, made into a folder by the same step.
  const work = mkdtempSync(path.join(tmpdir(), 'juggle-update-'));
  try {
    const changed = path.join(work, 'changed.html');
    writeFileSync(changed, readFileSync(PAGE_FILE, 'utf8').replace(/<head[^>]*>/, '$&\n<meta name="build" content="new">'));
    const next = path.join(work, path.basename(APP_DIR));
    execFileSync(WEB_APP, [changed, next]);
    const build = (game) => game.tab.evaluate(() => document.querySelector('meta[name="build"]')?.content ?? 'old');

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
