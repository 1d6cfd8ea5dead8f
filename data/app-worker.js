// Keeps one build of the game for offline play and never holds back a newer one: the page comes from the network while it answers, everything else from this build's cache.
'use strict';

// Filled in by script/web-app: the folder's content hash, and its files.
const BUILD = '@BUILD@';
const FILES = @FILES@;
const PAGE = 'index.html';
// Caches belong to the whole origin: another copy of the game under another
// path keeps its own.
const PREFIX = 'juggle ' + self.registration.scope + ' ';
const CACHE = PREFIX + BUILD;
// A network that neither answers nor fails (a captive portal, one bar of
// signal) must not keep the player from the copy at hand.
const PATIENCE_MS = 4000;

// Takes in this build whole, fresh from the host (its HTTP cache could hold
// files of the build before), and replaces the build before at once.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

// Only this build stays.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith(PREFIX) && n !== CACHE).map((n) => caches.delete(n)))));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET')
    return;
  event.respondWith(event.request.mode === 'navigate' ? page(event.request) : file(event.request));
});

// The page as the host has it now; this build's copy when the host fails,
// errs or keeps the player waiting.
async function page(request) {
  const network = fetch(request);
  network.catch(() => {});
  const timeout = new Promise((resolve) => setTimeout(resolve, PATIENCE_MS, null));
  const first = await Promise.race([network, timeout]).catch(() => null);
  if (first && (first.ok || first.type === 'opaqueredirect'))
    return first;
  const copy = await (await caches.open(CACHE)).match(PAGE);
  return copy || first || network;
}

// Icons and the manifest change only with the build, which brings its own.
async function file(request) {
  return (await (await caches.open(CACHE)).match(request)) || fetch(request);
}
