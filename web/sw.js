// Keeps the whole build in the browser's cache, so the game starts and plays with no network.
// scripts/web writes the build's version (a hash of the files' contents) and file list in place
// of the two markers below; a new build gets a new cache and the old one is removed once it takes
// over. The page offers a reload when a new worker takes over while it runs.
'use strict';
const VERSION = '@CARGOROAD_VERSION@';
const FILES = [@CARGOROAD_FILES@];
const CACHE = 'cargoroad-' + VERSION;

// The files are asked for with a revalidation, never blindly: what the page has just downloaded
// is in the browser's HTTP cache with its validator, so the server answers 304 and nothing is
// downloaded twice; a file that changed comes whole.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(FILES.map((file) => fetch(file, {cache: 'no-cache'})
      .then((response) => {
        if (!response.ok) throw new Error(`${file}: HTTP ${response.status}`);
        return cache.put(file, response);
      }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('cargoroad-') && n !== CACHE)
        .map((n) => caches.delete(n))))
      .then(() => self.clients.claim())
      // Every page learns the build now in charge; one that runs another offers a reload.
      .then(() => self.clients.matchAll({type: 'window'}))
      .then((pages) => pages.forEach((page) => page.postMessage({type: 'cargoroad-version', version: VERSION}))));
});

self.addEventListener('message', (event) => {
  if (event.data && event.data.type === 'cargoroad-version?' && event.source) {
    event.source.postMessage({type: 'cargoroad-version', version: VERSION});
  }
});

// The build's own files come from the cache first (the page's address may carry a query, such as
// ?dev=1); anything else, analytics above all, goes to the network untouched.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then((cache) => cache.match(request, {ignoreSearch: true}).then((hit) => {
      if (hit) return hit;
      return fetch(request);
    })));
});
