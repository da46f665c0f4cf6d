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
// An analytics batch (a POST to <host>/batch/) that the network or the server refuses is answered
// here with a plain 204 that names the refusal in its status text (the page's fetch turns it back
// into the failure): the browser would otherwise print its own "Failed to load resource" line on
// the player's console for every try.
const REFUSED = 'Cargoroad-Refused ';
function sendBatch(request) {
  return fetch(request).then((response) => {
    if (response.status < 400) return response;
    const headers = {};
    const after = response.headers.get('Retry-After');
    if (after !== null) headers['Retry-After'] = after;
    return new Response(null, {status: 204, statusText: REFUSED + response.status, headers});
  }, () => new Response(null, {status: 204, statusText: REFUSED + '0'}));
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method === 'POST' && url.origin !== self.location.origin &&
      /\/batch\/?$/.test(url.pathname)) {
    event.respondWith(sendBatch(request));
    return;
  }
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then((cache) => cache.match(request, {ignoreSearch: true}).then((hit) => {
      if (hit) return hit;
      return fetch(request);
    })));
});
