// Keeps every file of the page so that the game starts without a network. The build fills in
// the file list and a version named after their contents; a new version replaces the old cache.
'use strict';
const CACHE = 'towline-@VERSION@';
const FILES = @FILES@;

self.addEventListener('install', (event) => {
  // Revalidated with the server: the files a first visit has just fetched come back as "not
  // modified", and a new build's files are never taken from a stale HTTP cache.
  const requests = FILES.map((f) => new Request(f, { cache: 'no-cache' }));
  event.waitUntil(
    caches.open(CACHE).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(
        keys.filter((k) => k.startsWith('towline-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's own options (?seed=...) do not make another file.
  event.respondWith(
    caches.open(CACHE)
      .then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((hit) => hit || fetch(request)));
});
