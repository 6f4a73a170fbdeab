// Keeps the game playable offline: everything is fetched from the network when it can be (so a new
// build or configuration arrives at once) and from this cache when it cannot, or when the network is too slow
// to wait on; the module's files, whose names change with their bytes, come from this cache first.
//
// The page registers this worker only once its menu is drawn, so the files below are already in the
// browser's HTTP cache: installing copies them from there ('force-cache') instead of downloading them a
// second time, and fetches from the network only what the page has not loaded yet. The 512 px icon is
// left out: only installing the app to a home screen uses it, and that happens online.
const CACHE = '@CACHE_NAME@';
const FILES = [
  './',
  '@PAGE_JS@',
  '@MODULE_JS@',
  '@MODULE_WASM@',
  'manifest.webmanifest',
  'icon-32.png',
  'icon-192.png',
];
// The catalogues of the languages but English (whose texts the module holds). The page names the one it
// fetched once this worker runs (a message), and that one is kept, taken from the browser's cache; one chosen
// later is kept as it is fetched (below). The others are never downloaded for the offline copy.
const CATALOGUES = [
@text_list@];

// The configuration documents: the game server's own when the site names one (services.json), as the page
// plays them; the site's copies otherwise.
const DOCUMENTS = [
@config_list@];
// How long a fetch may take before the offline copy answers instead (when it has the file): a network that
// takes this long is not one to wait on at start-up.
const NETWORK_TIMEOUT_MS = 4000;

function documentsBase() {
  return fetch('services.json', {cache: 'no-store'})
    .then((response) => (response.ok ? response.json() : {}))
    .then((page) => {
      const server = page && typeof page.server === 'string' ? page.server : '';
      return server ? new URL(server, self.location.href).href.replace(/\/+$/, '') + '/v1/config/' : 'config/';
    })
    .catch(() => 'config/');
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    Promise.all([caches.open(CACHE), documentsBase()])
      .then(([cache, base]) => Promise.all(FILES.concat(DOCUMENTS.map((name) => base + name)).map((file) => {
        const request = new Request(file, {cache: 'force-cache'});
        return fetch(request).then((response) => {
          if (!response.ok) throw new Error(file + ': ' + response.status);
          return cache.put(file, response);
        });
      })))
      .then(() => self.skipWaiting()));
});

self.addEventListener('message', (event) => {
  const file = event.data && event.data.keep;
  if (!CATALOGUES.includes(file)) return;
  event.waitUntil(caches.open(CACHE).then((cache) => cache.match(file).then((hit) => hit ||
    fetch(new Request(file, {cache: 'force-cache'})).then((response) => (response.ok ? cache.put(file, response) : null))))
    .catch(() => {}));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('pondle-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

// The network's answer, kept for offline play; the kept copy when the network fails, or when it has not
// answered within NETWORK_TIMEOUT_MS and a copy is kept (without one, the network is waited for).
function networkFirst(request) {
  const fromNetwork = fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  });
  const kept = () => caches.match(request, {ignoreSearch: true})
    .then((hit) => hit || (request.mode === 'navigate' ? caches.match('./') : null));
  return new Promise((resolve) => {
    let settled = false;
    const settle = (response) => {
      if (!settled) { settled = true; resolve(response); }
    };
    const timer = setTimeout(() => kept().then((hit) => { if (hit) settle(hit); }), NETWORK_TIMEOUT_MS);
    fromNetwork.then((response) => { clearTimeout(timer); settle(response); },
                     () => { clearTimeout(timer); kept().then((hit) => settle(hit || Response.error())); });
  });
}

// A file under a content-hashed name never changes: the kept copy is as good as the network's.
function keptFirst(request) {
  return caches.match(request).then((hit) => hit || networkFirst(request));
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  // the documents are the same for every player, on the game server as on the site: kept for offline play
  if (/\/v1\/config\/[a-z]+\.json$/.test(url.pathname)) {
    event.respondWith(networkFirst(request));
    return;
  }
  if (url.origin !== self.location.origin) return;
  // the game's server answers for the moment and for one player: never from this cache
  if (url.pathname.startsWith('/v1/')) return;
  event.respondWith(/\.[0-9a-f]{12}\.(js|wasm)$/.test(url.pathname) ? keptFirst(request) : networkFirst(request));
});
