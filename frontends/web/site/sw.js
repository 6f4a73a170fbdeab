// Keeps the game playable offline: everything is fetched from the network when it can be (so a new
// build or configuration arrives at once) and from this cache when it cannot.
//
// The page registers this worker only once its menu is drawn, so the files below are already in the
// browser's HTTP cache: installing copies them from there ('force-cache') instead of downloading them a
// second time, and fetches from the network only what the page has not loaded yet. The 512 px icon is
// left out: only installing the app to a home screen uses it, and that happens online.
const CACHE = '@CACHE_NAME@';
const FILES = [
  './',
  'pondle.js',
  'pondle.wasm',
  'manifest.webmanifest',
  'icon-192.png',
@config_list@];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => Promise.all(FILES.map((file) => {
        const request = new Request(file, {cache: 'force-cache'});
        return fetch(request).then((response) => {
          if (!response.ok) throw new Error(file + ': ' + response.status);
          return cache.put(file, response);
        });
      })))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('pondle-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  // the game's server answers for the moment and for one player: never from this cache
  if (url.pathname.startsWith('/v1/')) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          caches.open(CACHE).then((cache) => cache.put(request, copy));
        }
        return response;
      })
      .catch(() => caches.match(request, {ignoreSearch: true})
        .then((hit) => hit || (request.mode === 'navigate' ? caches.match('./') : null))
        .then((hit) => hit || Response.error())));
});
