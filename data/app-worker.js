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
// Where each copy of the game notes which build plays (the cache of the
// worker that took over last): one record, whatever the caches hold.
const RECORDS = 'juggle';
const IN_USE = 'build in use';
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

// This build plays from now on, and no other does: every other build goes.
self.addEventListener('activate', (event) => {
  event.waitUntil(take_over());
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

// Keeps this build in a cache of its own made anew (one left half filled
// by an install cut short holds files it may never finish), deleting it on
// failure. It makes room first at the cost of the builds that do not play,
// never of the one in use: Chromium gives back a deleted cache's room only
// once nothing holds it, so room made after a failure comes too late for a
// second try. On a device with room for one build only, the build in use
// stays and plays offline, and the console says why the new one was not
// kept.
async function install() {
  const in_use = await build_in_use();
  if (in_use)
    await drop_builds([in_use, CACHE]);
  await caches.delete(CACHE);
  try {
    await keep_build();
  } catch (e) {
    await caches.delete(CACHE);
    if (e.name === 'QuotaExceededError')
      console.warn('juggle: no room on this device to keep the new version beside the one kept for offline play, ' +
        'which stays; the new version plays while there is a network.');
    throw e;
  }
}

// Records this build as the one that plays, before any other build goes, so
// that no install takes it for one nobody plays. The record before is
// forgotten first: one the device has no room to write leaves none, and
// installs then delete no other build, rather than one naming a build that
// no longer plays.
async function take_over() {
  await forget_build_in_use();
  await record_build_in_use().catch(() => {});
  await drop_builds([CACHE]);
}

// Fills this build's cache from the host. The cache is read back whole, as
// a build taking over beside this one may have deleted it meanwhile. A file
// the host reached by a redirect is kept as a plain answer for its own
// address.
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
  const missing = await missing_file();
  if (missing)
    throw new Error(`the build's copy of ${missing} went while it was installed`);
}

// The first file of the build its cache lacks, or null when it is whole.
// Asked without opening the cache: the room of a cache opened here is not
// given back when it is deleted until the worker lets go of it.
async function missing_file() {
  for (const f of Object.keys(FILES))
    if (!(await caches.match(f, BY_ADDRESS)))
      return f;
  return null;
}

// The browser may clear the build's cache (short of space, or told to by
// the player) and keep the worker: with the host answering again, the
// build is kept anew, unless a newer one is on its way in.
async function keep_again() {
  if (self.registration.installing || self.registration.waiting || !(await missing_file()))
    return;
  await keep_build().catch(() => caches.delete(CACHE));
}

// Deletes every build of this copy of the game kept here but these.
async function drop_builds(keep) {
  const names = (await caches.keys()).filter((n) => n.startsWith(PREFIX) && !keep.includes(n));
  await Promise.all(names.map((n) => caches.delete(n)));
}

// The cache of the build that plays, or null when that is not known: no
// worker has recorded itself (the first install, or a worker from before
// builds were recorded), or one is taking over and may not have yet.
async function build_in_use() {
  if (self.registration.active?.state !== 'activated')
    return null;
  return (await in_records('readonly', (store) => store.get(SCOPE)).catch(() => null)) ?? null;
}

// Records this build as the one that plays.
function record_build_in_use() {
  return in_records('readwrite', (store) => store.put(CACHE, SCOPE));
}

// Leaves no build recorded as the one that plays.
function forget_build_in_use() {
  return in_records('readwrite', (store) => store.delete(SCOPE));
}

// The result of one request made of the records in a transaction of this
// mode, once the transaction is done.
function in_records(mode, ask) {
  return new Promise((resolve, reject) => {
    const opening = indexedDB.open(RECORDS, 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore(IN_USE);
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const db = opening.result;
      const transaction = db.transaction(IN_USE, mode);
      const request = ask(transaction.objectStore(IN_USE));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onabort = () => reject(transaction.error);
      transaction.onerror = transaction.onabort;
      db.close();
    };
  });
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
