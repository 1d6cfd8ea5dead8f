// Keeps one build of the game for offline play and never holds back a newer one: the page comes from the network while it answers, the build's other files from its cache; everything else of the site is left to the host.
'use strict';

// Filled in by script/web-app: the hash of everything the build brings (the
// folder and this worker's own source), and each file of the folder with
// the hash of its bytes (as a Request's integrity names it).
const BUILD = '@BUILD@';
const FILES = @FILES@;
const PAGE = 'index.html';
// Caches belong to the whole origin: another copy of the game under another
// path keeps its own.
const SCOPE = self.registration.scope;
const PREFIX = 'juggle ' + SCOPE + ' ';
const CACHE = PREFIX + BUILD;
// Where a build's cache notes when it was installed, as a count that each
// install takes one past every build kept: an address no file of the folder
// has.
const ORDER = 'installed-build-order';
// A network that neither answers nor fails (a captive portal, one bar of
// signal) must not keep the player from the copy at hand.
const PATIENCE_MS = 4000;
// Hosts may vary their answers on the headers of the request (Vary: Accept);
// what the install stored answers the browser's own request for that address.
// Only this build's cache is looked in (and not made when it is gone).
const BY_ADDRESS = { cacheName: CACHE, ignoreVary: true };
// What a player sees opening the game with no network and no copy kept.
const NO_COPY_PAGE = '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">' +
  '<meta name="viewport" content="width=device-width, initial-scale=1">' +
  '<title>juggle</title></head>\n<body style="background:#000;color:#aaa;font:1.2em sans-serif;padding:1em">' +
  '<p>juggle needs a network once, to be kept on this device for offline play.</p>' +
  '<p>Connect, then open it again.</p></body></html>\n';

// The only addresses the worker answers: navigations to the game's page by
// either of its names, and requests for the files of its build. Hosted at a
// site's root, every other page of the site and all they ask for are the
// host's, online or not.
const OWN_PAGES = [SCOPE, new URL(PAGE, SCOPE).href];
const OWN_FILES = Object.keys(FILES).map((f) => new URL(f, SCOPE).href);

// Takes in this build whole, fresh from the host (its HTTP cache could hold
// files of the build before), each file checked against its hash: a host
// that serves files of two builds at once (a publish half done, a CDN not
// yet caught up) fails the install, which the browser tries again at a later
// opening. Then it replaces the build before at once.
self.addEventListener('install', (event) => {
  event.waitUntil(install().then(() => self.skipWaiting()));
});

// Builds installed before this one go; one installing beside it, or
// installed after it, stays: it deletes this one when it takes over.
self.addEventListener('activate', (event) => {
  event.waitUntil(drop_older_builds());
});

self.addEventListener('fetch', (event) => {
  const navigation = event.request.mode === 'navigate';
  if (event.request.method !== 'GET' || !(navigation ? is_own_page : is_own_file)(event.request.url))
    return;
  const answer = navigation ? page(event) : file(event.request);
  // Whatever goes wrong in here (storage gone from under the worker), the
  // request gets an answer, never a rejection.
  event.respondWith(answer.catch(() => (navigation ? no_copy() : failed())));
});

// Keeps this build, deleting on failure only what the install made: the
// cache of a build already kept under this name stays. It makes room first
// at the cost of the builds older than the one in use, never of that one:
// Chromium gives back a deleted cache's room only once nothing holds it, so
// room made after a failure comes too late for a second try. On a device
// with room for one build only, the build in use stays and plays offline,
// and the console says why the new one was not kept.
async function install() {
  const made = !(await caches.has(CACHE));
  await drop_unused_builds();
  try {
    await keep_build();
  } catch (e) {
    if (made)
      await caches.delete(CACHE);
    if (e.name === 'QuotaExceededError')
      console.warn('juggle: no room on this device to keep the new version beside the one kept for offline play, ' +
        'which stays; the new version plays while there is a network.');
    throw e;
  }
}

// Fills this build's cache from the host and marks it installed, after
// the builds kept so far. The cache is read back whole, as a build
// activating beside this one may have deleted it meanwhile. A file the host
// reached by a redirect is kept as a plain answer for its own address.
async function keep_build() {
  const cache = await caches.open(CACHE);
  const requests = Object.keys(FILES).map((f) => new Request(f, { cache: 'no-cache', integrity: FILES[f] }));
  const answers = await Promise.all(requests.map(async (request) => {
    const answer = await fetch(request);
    if (!answer.ok)
      throw new Error(`the host answered ${request.url} with ${answer.status}`);
    return plain(answer);
  }));
  await Promise.all(requests.map((request, i) => cache.put(request, answers[i])));
  const kept = await builds();
  const last = Math.max(0, ...kept.filter((b) => b.name !== CACHE).map((b) => b.order));
  await cache.put(ORDER, new Response(String(last + 1)));
  for (const f of [ORDER, ...Object.keys(FILES)])
    if (!(await caches.match(f, BY_ADDRESS)))
      throw new Error(`the build's copy of ${f} went while it was installed`);
}

// The browser may clear the build's cache (short of space, or told to by
// the player) and keep the worker: with the host answering again, the
// build is kept anew, unless a newer one is on its way in.
async function keep_again() {
  if (self.registration.installing || self.registration.waiting || (await caches.match(ORDER, BY_ADDRESS)))
    return;
  await keep_build().catch(() => caches.delete(CACHE));
}

// Every build of the game kept here with its install order (0 while it is
// still installing), asked without opening the caches: the room of a cache
// opened here is not given back when it is deleted until the worker lets
// go of it.
async function builds() {
  const names = (await caches.keys()).filter((n) => n.startsWith(PREFIX));
  return Promise.all(names.map(async (name) => {
    const mark = await caches.match(ORDER, { cacheName: name });
    return { name, order: mark ? Number(await mark.text()) : 0 };
  }));
}

// Every build installed before the newest one kept (the one in use) goes:
// none plays any more.
async function drop_unused_builds() {
  const kept = (await builds()).filter((b) => b.name !== CACHE && b.order);
  const newest = Math.max(0, ...kept.map((b) => b.order));
  await Promise.all(kept.filter((b) => b.order < newest).map((b) => caches.delete(b.name)));
}

// A cache with no mark is a build still installing, unless no worker is:
// then it is one that never finished, or one kept before builds were marked.
async function drop_older_builds() {
  const kept = await builds();
  const own = kept.find((b) => b.name === CACHE);
  if (!own)
    return;
  const installing = self.registration.installing !== null;
  const older = (b) => (b.order ? b.order < own.order : b.name !== CACHE && !installing);
  await Promise.all(kept.filter(older).map((b) => caches.delete(b.name)));
}

// The page as the host has it now, asked past the browser's HTTP cache
// (which a host's Cache-Control may let hold an old page for minutes); this
// build's copy when the host fails, errs or keeps the player waiting.
async function page(event) {
  const network = fetch(event.request, { cache: 'no-cache' });
  network.catch(() => {});
  const timeout = new Promise((resolve) => setTimeout(resolve, PATIENCE_MS, null));
  const first = await Promise.race([network, timeout]).catch(() => null);
  if (first && first.ok)
    event.waitUntil(keep_again());
  if (first && (first.ok || first.type === 'opaqueredirect'))
    return first;
  const copy = await caches.match(PAGE, BY_ADDRESS);
  return (copy && plain(copy)) || first || network.catch(no_copy);
}

// The game's page, by either of its names, with any query.
function is_own_page(address) {
  const url = new URL(address);
  url.search = '';
  url.hash = '';
  return OWN_PAGES.includes(url.href);
}

// A file of this build, by its own address.
function is_own_file(address) {
  const url = new URL(address);
  url.hash = '';
  return OWN_FILES.includes(url.href);
}

// A browser refuses a redirected answer to a navigation: the same answer,
// not marked as redirected.
function plain(answer) {
  if (!answer.redirected)
    return answer;
  return new Response(answer.body, { status: answer.status, statusText: answer.statusText, headers: answer.headers });
}

// Icons and the manifest change only with the build, which brings its own.
async function file(request) {
  return (await caches.match(request, BY_ADDRESS)) || fetch(request).catch(failed);
}

// A page of the game's own for a navigation with neither network nor copy.
function no_copy() {
  return new Response(NO_COPY_PAGE, { status: 503, headers: {
    'Content-Type': 'text/html; charset=utf-8',
    'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'",
  } });
}

// A plain answer for a file with neither network nor copy.
function failed() {
  return new Response('Not available offline.\n', { status: 503, headers: { 'Content-Type': 'text/plain' } });
}
