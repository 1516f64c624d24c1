// Shared pieces of the browser tests: the page served from build/web/site on a free loopback
// port, Debian's chromium in a phone's shape, and a few ways of touching and reading the game.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const site = process.env.TOWLINE_SITE || path.join(root, 'build/web/site');
export const shots = path.join(root, 'build/web/browser-tests');
mkdirSync(shots, { recursive: true });

export const phone = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
};

// python3's static server on a port the system picks; resolves once it says where it listens.
export function serve(dir = site) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1',
      '--directory', dir, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = /port (\d+)/.exec(out);
      if (m) {
        resolve({
          url: `http://127.0.0.1:${m[1]}/`,
          stop: () => new Promise((done) => {
            if (server.exitCode !== null) return done();
            server.once('exit', done);
            server.kill();
          }),
        });
      }
    });
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`http.server exited (${code}): ${out}`)));
  });
}

export async function launch(options = {}) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', ...options });
}

// A page that records console errors, page errors and vibration requests.
export async function openPhone(browser, { init, context } = {}) {
  const ctx = context || await browser.newContext(phone);
  const page = await ctx.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(() => {
    window.__pulses = [];
    navigator.vibrate = (ms) => { window.__pulses.push(ms); return true; };
  });
  if (init) await page.addInitScript(init);
  return { ctx, page, errors };
}

export async function waitReady(page) {
  await page.waitForFunction(() => window.towline && window.towline.firstFrameMs > 0);
}

export const state = (page) => page.evaluate(() => window.towline.state());

// Waits for the game's state to satisfy `test` (checked once per animation frame).
export async function until(page, test, { timeout = 60000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const s = await state(page);
    if (test(s)) return s;
    if (Date.now() > deadline) throw new Error(`gave up waiting; last state ${JSON.stringify(s)}`);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  }
}

// Taps the button on screen bound to `action` ("UIManager.StartGame", ...) or named so.
export async function tapButton(page, action) {
  const s = await state(page);
  const b = s.buttons.find((x) => x.action === action || x.name === action);
  if (!b) throw new Error(`no button for ${action} on screen: ${JSON.stringify(s.buttons)}`);
  await page.touchscreen.tap(b.x, b.y);
}

// One finger on the screen, driven through the DevTools protocol as a phone's touches.
export async function finger(page) {
  const cdp = await page.context().newCDPSession(page);
  const send = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  return {
    down: (x, y) => send('touchStart', [{ x, y, id: 1 }]),
    move: (x, y) => send('touchMove', [{ x, y, id: 1 }]),
    up: () => send('touchEnd', []),
  };
}

export const nextFrame = (page) =>
  page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));

export const shot = (page, name) => page.screenshot({ path: path.join(shots, `${name}.png`) });

// Signed difference of two yaws in degrees, in (-180, 180].
export function yawDelta(from, to) {
  let d = (to - from) % 360;
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}
