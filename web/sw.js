// Keeps the whole build in the browser's cache, so the game starts and plays with no network.
// scripts/web writes the build's version and file list in place of the two markers below; a new
// build gets a new cache and the old one is removed once it takes over.
'use strict';
const VERSION = '@CARGOROAD_VERSION@';
const FILES = [@CARGOROAD_FILES@];
const CACHE = 'cargoroad-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('cargoroad-') && n !== CACHE)
        .map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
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
