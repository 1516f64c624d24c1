// A second visit with the network gone: the service worker has every file of the page. Also
// measures what a first visit downloads (gzip-compressed) and when the first frame is drawn.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch, openPhone, root, serve, shot, site, state, until, waitReady } from './harness.mjs';

let server, browser;
before(async () => { server = await serve(); browser = await launch(); });
after(async () => { await browser?.close(); await server?.stop(); });

test('the second visit plays with the server gone', async () => {
  const { ctx, page, errors } = await openPhone(browser);
  await page.goto(server.url);
  await waitReady(page);
  const firstFrameMs = await page.evaluate(() => window.towline.firstFrameMs);
  const files = await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const keys = (await caches.keys()).filter((k) => k.startsWith('towline-'));
    const cache = await caches.open(keys[0]);
    return (await cache.keys()).map((r) => new URL(r.url).pathname);
  });
  const onDisk = readdirSync(site).filter((f) => f !== 'sw.js' && !/\.(br|gz)$/.test(f))
    .map((f) => '/' + f);
  assert.deepEqual(files.filter((f) => f !== '/').sort(), onDisk.sort());

  // What the first visit cost over the wire, the worker's copies included (revalidated, not
  // fetched again), against the budget.
  const budget = JSON.parse(readFileSync(path.join(root, 'web/budget.json'), 'utf8'));
  const wire = server.requests.reduce((sum, r) => sum + r.bytes, 0);
  const byFile = {};
  for (const r of server.requests) {
    byFile[r.path] = (byFile[r.path] || []).concat(`${r.status} ${r.encoding} ${r.bytes}`);
  }
  writeFileSync(path.join(root, 'build/web/first-visit.json'),
    JSON.stringify({ bytes: wire, firstFrameMs, requests: byFile }, null, 2) + '\n');
  console.log(`# first visit: ${wire} bytes over the wire; first frame at ${firstFrameMs.toFixed(0)} ms`);
  assert.ok(wire <= budget.firstVisitBytes,
    `first visit ${wire} bytes over the wire, budget ${budget.firstVisitBytes}: ${JSON.stringify(byFile)}`);
  for (const big of ['/towline.wasm', '/towline.js', '/towline.data']) {
    assert.ok(server.requests.some((r) => r.path === big && r.encoding === 'br'), `${big} sent as brotli`);
  }

  await server.stop();
  await page.reload();
  await waitReady(page);
  const s = await until(page, (x) => x.drawn > 5);
  assert.equal(s.phase, 'menu');
  await shot(page, 'offline-menu');
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('a new build replaces the cached page on the next visit from the menu', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'towline-site-'));
  cpSync(site, dir, { recursive: true });  // served from here; the next build is made beside it
  const local = await serve(dir);
  try {
    const { ctx, page, errors } = await openPhone(browser);
    await page.goto(local.url);
    await waitReady(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await until(page, () => true);
    // The next build: another page shell, so another worker version.
    const web = path.join(dir, 'web');
    cpSync(path.join(root, 'web'), web, { recursive: true, filter: (f) => !f.includes('node_modules') });
    const index = path.join(web, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8').replace('<title>Towline</title>',
      '<title>Towline (new)</title>'));
    const next = path.join(dir, 'site');
    cpSync(site, next, { recursive: true });
    execFileSync('python3', [path.join(root, 'web/build_site.py'), web, next]);
    cpSync(next, dir, { recursive: true });
    await page.reload();
    await waitReady(page);
    // The page looks for a new build as it loads (and at each return to it). However starved the
    // browser is, each wait below ends on the state it waits for, never on a clock: the new
    // worker found, installed with every file, activated, then the page moved over to it. The
    // deadline only turns a build that never takes over into a message.
    // The player leaves the page, as a player would to let a phone fetch an update: a game busy
    // drawing may keep the browser from installing a new worker for a minute, a hidden page
    // does not.
    await page.evaluate(() => {
      for (const [key, value] of [['hidden', true], ['visibilityState', 'hidden']])
        Object.defineProperty(document, key, { value, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const deadline = Date.now() + 300000;
    const newBuild = () => page.evaluate(() => document.title === 'Towline (new)').catch(() => false);
    while (!(await newBuild())) {
      if (Date.now() > deadline) {
        const seen = await page.evaluate(async () => {
          const r = await navigator.serviceWorker.getRegistration();
          const st = (w) => (w ? `${w.state} ${w.scriptURL}` : 'none');
          return { title: document.title, controller: st(navigator.serviceWorker.controller),
            installing: st(r && r.installing), waiting: st(r && r.waiting), active: st(r && r.active),
            caches: await caches.keys(), state: window.towline && window.towline.state() };
        });
        assert.fail(`the new build never took over: ${JSON.stringify(seen)}`);
      }
      // As the page itself does at each visit: ask for the build (the browser installs the new
      // worker with every file, activates it, and the page reloads to it from the menu). A
      // reload under way ends this evaluation; the loop then asks the reloaded page.
      await page.evaluate(() => navigator.serviceWorker.getRegistration()
        .then((r) => r && r.update())).catch(() => {});
      await page.waitForLoadState('load').catch(() => {});
      if (!(await newBuild())) await page.waitForTimeout(250);  // pace the asking, nothing more
    }
    await waitReady(page);
    const keys = await page.evaluate(() => caches.keys());
    assert.equal(keys.filter((k) => k.startsWith('towline-')).length, 1, 'the old cache is gone');
    assert.deepEqual(errors, []);
    await ctx.close();
  } finally {
    await local.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
