// The folder that hosts the game as an installable app, served as a static
// host serves it (from 127.0.0.1, under a sub-path) to a real browser engine
// (JUGGLE_ENGINE) with a profile of its own. Shared by the app and hosts
// tests.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { ENGINE, Game, LEFT_START, PAGE_FILE, RIGHT_START, handsAt, launch } from './page.mjs';

export const APP_DIR = process.env.JUGGLE_APP_DIR;
export const WEB_APP = process.env.JUGGLE_WEB_APP;
if (!APP_DIR || !WEB_APP)
  throw new Error('JUGGLE_APP_DIR must name the built folder (build/web/juggle-<version>-web) ' +
    'and JUGGLE_WEB_APP the script that makes it (script/web-app)');
// Not the host's root: an address that is not relative shows.
export const BASE = `/${path.basename(APP_DIR)}/`;

// Generous: two cores, shared with builds, and each capture slows the game.
const START_TIMEOUT = 30000;
const MOVE_TIMEOUT = 10000;
export const WORKER_TIMEOUT = 30000;

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// What the test host says of every file unless told otherwise: every answer
// is to be checked again before use, so that the browser's own HTTP cache
// cannot stand in for the worker or the network.
export const CHECK_EACH_TIME = { 'Cache-Control': 'no-cache' };

// What the test host answers for an address it has nothing at.
export const NOT_FOUND = '<!DOCTYPE html><title>Not found</title><p>No such page here.</p>';

// A static host with the folder site.root (swapped to publish a new build) at
// base (the origin's root, or BASE) and nothing else, sending these headers
// with every file, and an ETag that answers a request which names it with
// 304, as hosts do. While site.silent it takes requests and never answers, as
// a network that hangs; a request for which site.gate(name) gives a promise
// is answered once it settles; one that site.answer(pathname, res) answers
// (returning true) gets that instead of the folder's file, as a host with
// rules or pages of its own does. site.asked lists the files asked for, in
// order.
export async function host(root, headers = CHECK_EACH_TIME, base = BASE) {
  const site = { root, silent: false, gate: () => null, answer: () => false, asked: [] };
  const server = http.createServer(async (req, res) => {
    if (site.silent)
      return;
    const { pathname } = new URL(req.url, 'http://host');
    const name = pathname === base ? 'index.html' : pathname.startsWith(base) ? pathname.slice(base.length) : '';
    site.asked.push(name);
    await site.gate(name);
    if (site.answer(pathname, res))
      return;
    const file = path.join(site.root, name);
    if (!name || name.includes('/') || !existsSync(file)) {
      res.writeHead(404, { 'Content-Type': TYPES['.html'] }).end(NOT_FOUND);
      return;
    }
    const body = readFileSync(file);
    const etag = `"${createHash('sha256').update(body).digest('hex').slice(0, 16)}"`;
    const head = { 'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream', ETag: etag, ...headers };
    if (req.headers['if-none-match'] === etag)
      res.writeHead(304, head).end();
    else
      res.writeHead(200, head).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  site.port = server.address().port;
  site.origin = `http://127.0.0.1:${site.port}`;
  site.url = `${site.origin}${base}`;
  // Gone at once, open connections too, as a host the player cannot reach.
  site.stop = () => new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
  return site;
}

// Runs body(site, game) with the folder at root served at base with these
// headers and opened in a fresh profile, then checks that the page and its worker
// had no error (where the engine shows them) but those that expected()
// matches, and asked nothing of anywhere but the folder: the browser reaches
// only the host directly, anything else goes to a proxy that refuses it.
// Everything started is stopped.
export async function withApp(body, { root = APP_DIR, headers = CHECK_EACH_TIME, base = BASE, expected = () => false } = {}) {
  const site = await host(root, headers, base);
  const profile = mkdtempSync(path.join(tmpdir(), 'juggle-app-'));
  let browser = null;
  try {
    browser = await launch(undefined, { profile, direct: `127.0.0.1:${site.port}` });
    const game = new Game(await browser.open(), (url) => url.startsWith(site.url));
    const problems = () => game.problems.filter((p) => !expected(p));
    try {
      await body(site, game);
      await game.tab.collect();
    } catch (e) {
      if (problems().length)
        e.message += `\nand while the page was open:\n${problems().join('\n')}`;
      throw e;
    }
    assert.deepEqual(problems(), [], 'the page had errors or asked for something outside its folder');
  } finally {
    await browser?.close();
    await site.stop();
    rmSync(profile, { recursive: true, force: true });
  }
}

// The game runs: both hands at their start places, and a held D moves the
// left one.
export async function plays(game) {
  // Some engines' navigations return before the document is there.
  await game.tab.waitForDocument();
  assert.ok(await showsGame(game.tab), `the page is not the game: ${await game.tab.evaluate(() => document.title)}`);
  assert.ok(await game.waitForShot((s) => handsAt(s, LEFT_START, RIGHT_START), START_TIMEOUT),
    'the hands never showed at their start places');
  await game.press(['KeyD']);
  const moved = await game.waitForShot((s) => (s.leftHand()?.x ?? 0) > LEFT_START.x, MOVE_TIMEOUT);
  await game.release(['KeyD']);
  assert.ok(moved, 'a held D did not move the left hand');
}

// The address of the page's worker once it is active (from then on the
// build is kept), or null if none is after timeout ms.
export async function workerReady(tab, timeout = WORKER_TIMEOUT) {
  return tab.evaluate((ms) => Promise.race([
    navigator.serviceWorker.ready.then((r) => r.active.scriptURL),
    new Promise((resolve) => setTimeout(resolve, ms, null)),
  ]), timeout);
}

// Cuts the player off: the host gone, and in Chromium, whose driver can
// say so, the browser offline too.
export async function offline(site, game) {
  await site.stop();
  if (ENGINE === 'chromium')
    await game.tab.setOffline(true);
}

// Runs body(work) with a scratch folder, removed after.
export async function withWork(body) {
  const work = mkdtempSync(path.join(tmpdir(), 'juggle-app-work-'));
  try {
    await body(work);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// The build id that a folder's worker names its cache with.
export function buildOf(folder) {
  return /const BUILD = '(\w+)'/.exec(readFileSync(path.join(folder, 'service-worker.js'), 'utf8'))[1];
}

// The same game with a mark in its head, made into a folder named as the
// built one inside work by the same step as the built one.
export function markedBuild(work, mark) {
  const changed = path.join(work, `${mark}.html`);
  writeFileSync(changed, readFileSync(PAGE_FILE, 'utf8').replace(/<head[^>]*>/, `$&\n<meta name="build" content="${mark}">`));
  const folder = path.join(work, mark, path.basename(APP_DIR));
  execFileSync(WEB_APP, [changed, folder]);
  return folder;
}

// The built folder made again by the same step from a worker template with
// one line more, the page and everything else as they were: a release of
// the worker alone.
export function workerRelease(work) {
  const tree = path.join(work, 'worker-release');
  const script = path.join(tree, 'script', path.basename(WEB_APP));
  cpSync(path.join(path.dirname(WEB_APP), '..', 'data'), path.join(tree, 'data'), { recursive: true });
  cpSync(WEB_APP, script);
  appendFileSync(path.join(tree, 'data', 'app-worker.js'), '// Released on its own.\n');
  const folder = path.join(tree, 'out', path.basename(APP_DIR));
  execFileSync(script, [PAGE_FILE, folder]);
  return folder;
}

// Whether the tab shows the game (not the host's page, the worker's page
// for no copy, or the browser's error page).
export function showsGame(tab) {
  return tab.evaluate(() => document.querySelector('canvas#canvas') !== null).catch(() => false);
}

// Has the browser look for a new worker now, as it does when the game is
// opened, and waits until the one it found is in place or thrown away:
// 'activated', 'redundant', or 'none' when it found none.
export function checkForUpdate(tab) {
  return tab.evaluate(async (timeout) => {
    const reg = await navigator.serviceWorker.getRegistration();
    const found = new Promise((resolve) => reg.addEventListener('updatefound', () => resolve(reg.installing)));
    await reg.update().catch(() => {});
    const worker = await Promise.race([found, new Promise((resolve) => setTimeout(resolve, timeout, null))]);
    if (!worker)
      return 'none';
    return new Promise((resolve) => {
      const settled = () => {
        if (['activated', 'redundant'].includes(worker.state))
          resolve(worker.state);
      };
      worker.addEventListener('statechange', settled);
      settled();
    });
  }, WORKER_TIMEOUT);
}

// The mark of the build that the page shows ('old' for the built one).
export function shownBuild(tab) {
  return tab.evaluate(() => document.querySelector('meta[name="build"]')?.content ?? 'old');
}
