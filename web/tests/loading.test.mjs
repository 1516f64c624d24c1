// A first visit over a bad connection: the page fetches the game's three files at once with a
// progress bar; a download that is cut, stalls or is missing ends in a message and a button
// that fetches again what did not arrive, and the game then starts.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch, openPhone, phone, site, state, waitReady } from './harness.mjs';

// A server of the site whose first answer for one file can be made to fail, and which holds
// the game's three files back until all three have been asked for (or a while has passed):
// requests that come one after another show up as `together: false`.
function flakyServer() {
  const plan = { file: null, mode: null };
  const asked = [];
  const held = [];
  let together = null;
  const game = ['/towline.js', '/towline.wasm', '/towline.data'];
  const release = () => { held.splice(0).forEach((f) => f()); };
  let timer = null;
  const server = createServer((req, res) => {
    const file = new URL(req.url, 'http://x').pathname;
    asked.push(file);
    const name = file === '/' ? 'index.html' : file.slice(1);
    let body;
    try { body = readFileSync(path.join(site, name)); } catch { res.writeHead(404).end(); return; }
    const send = () => {
      if (plan.file === file && plan.mode) {
        const mode = plan.mode;
        plan.mode = null;  // once: the retry gets the file
        if (mode === 'missing') { res.writeHead(404).end('not found'); return; }
        res.writeHead(200, { 'Content-Length': body.length, 'Cache-Control': 'no-store' });
        res.write(body.subarray(0, body.length >> 1));
        if (mode === 'cut') setTimeout(() => req.socket.destroy(), 50);
        return;  // 'stall': half the file, then nothing
      }
      const type = { html: 'text/html', js: 'text/javascript', wasm: 'application/wasm',
        png: 'image/png', webmanifest: 'application/manifest+json' }[name.split('.').pop()];
      res.writeHead(200, { 'Content-Length': body.length, 'Cache-Control': 'no-store',
        'Content-Type': type || 'application/octet-stream' });
      res.end(body);
    };
    if (together === null && game.includes(file)) {
      held.push(send);
      if (held.length === 1) timer = setTimeout(() => { together = false; release(); }, 5000);
      if (held.length === game.length) { clearTimeout(timer); together = true; release(); }
      return;
    }
    send();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    plan, asked,
    together: () => together,
    stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  })));
}

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });
// Without the service worker, whose own copies would be counted as the page's requests.
const open = async (init) => openPhone(browser, { init,
  context: await browser.newContext({ ...phone, serviceWorkers: 'block' }) });

test('the three files are fetched together, and the game starts', async () => {
  const server = await flakyServer();
  const { ctx, page, errors } = await open();
  await page.goto(server.url);
  await waitReady(page);
  assert.equal(server.together(), true, `requests: ${server.asked}`);
  assert.equal((await state(page)).phase, 'menu');
  assert.equal(await page.isVisible('#loading'), false);
  assert.deepEqual(errors, []);
  await ctx.close();
  await server.stop();
});

test('a cut, stalled or missing download says so, and its button fetches it again', async () => {
  for (const [mode, file, message] of [
    ['cut', '/towline.wasm', /could not be loaded\. check the connection/i],
    ['stall', '/towline.wasm', /download stopped/i],
    ['stall', '/towline.js', /download stopped/i],
    ['missing', '/towline.data', /missing on the server/i],
  ]) {
    const what = `${mode} ${file}`;
    const server = await flakyServer();
    server.plan.file = file;
    server.plan.mode = mode;
    const { ctx, page } = await open(() => { window.towlineStallMs = 1500; });
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    await page.goto(server.url);
    // While the broken file hangs, the bar shows what did arrive.
    if (mode === 'stall') {
      await page.waitForFunction(() => {
        const v = Number(document.getElementById('bar').getAttribute('aria-valuenow'));
        return v > 0 && v < 100;
      });
    }
    await page.waitForFunction(() => document.getElementById('retry').offsetParent !== null);
    const shown = await page.evaluate(() => ({
      note: document.getElementById('note').textContent,
      text: document.getElementById('note').innerText,
      button: document.getElementById('retry').getBoundingClientRect().height,
      bar: document.getElementById('bar').offsetParent !== null }));
    assert.match(shown.note, message, what);
    assert.equal(shown.text, shown.text.toUpperCase(), `${what}: in the game's capitals`);
    assert.ok(shown.button >= 44, `${what}: the button is ${shown.button} px tall`);
    assert.equal(shown.bar, false, what);

    await page.tap('#retry');
    await waitReady(page);
    assert.equal((await state(page)).phase, 'menu', what);
    const counts = {};
    for (const f of server.asked) counts[f] = (counts[f] || 0) + 1;
    for (const f of ['/towline.js', '/towline.wasm', '/towline.data']) {
      assert.equal(counts[f], f === file ? 2 : 1, `${what}: ${f} asked ${counts[f]} times`);
    }
    assert.deepEqual(pageErrors, [], what);
    await ctx.close();
    await server.stop();
  }
});

test('a browser without WebAssembly vector instructions is told so, and nothing is fetched', async () => {
  const server = await flakyServer();
  const { ctx, page } = await open(() => { WebAssembly.validate = () => false; });
  await page.goto(server.url);
  await page.waitForFunction(() => /too old/i.test(document.getElementById('note').textContent));
  const shown = await page.evaluate(() => ({
    text: document.getElementById('note').innerText,
    retry: document.getElementById('retry').offsetParent !== null }));
  assert.match(shown.text, /TOO OLD TO RUN THE GAME/);
  assert.equal(shown.retry, false, 'a retry could not help');
  for (const f of ['/towline.js', '/towline.wasm', '/towline.data']) {
    assert.ok(!server.asked.includes(f), `${f} was fetched: ${server.asked}`);
  }
  await ctx.close();
  await server.stop();
});
