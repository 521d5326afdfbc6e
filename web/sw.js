// The page offline: every file it needs cached at the first visit, then served from the cache
// (the network only for what is not there). The cache's name changes with the page's files
// (scripts/web-page-version.sh), and an older page's cache is removed once this one is ready.
'use strict'

const PAGE_VERSION = 'retrace-@PAGE_VERSION@'
const PAGE_FILES = [
  'index.html',
  'retrace-page.js',
  'retrace-controls.js',
  'retrace.js',
  'retrace.wasm',
  'retrace.worklet.js',
  'retrace-silent.js',
  'libopenmpt.worklet.js',
  'vastel.dat',
  'vastsong.xm',
  'manifest.webmanifest',
  'icon.svg',
]

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(PAGE_VERSION).then((c) => c.addAll(['./', ...PAGE_FILES])).then(() => self.skipWaiting()))
})

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('retrace-') && k !== PAGE_VERSION).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()))
})

self.addEventListener('fetch', (e) => {
  if (e.request.method !== 'GET') return
  e.respondWith(caches.open(PAGE_VERSION).then((c) =>
    c.match(e.request, { ignoreSearch: true }).then((hit) => hit || fetch(e.request))))
})
