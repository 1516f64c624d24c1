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

// The project's own server (scripts/serve_web: compressed files, revalidation) on a port the
// system picks; resolves once it says where it listens. `requests` holds one entry per request
// served: method, path, status, encoding and the bytes that went over the wire.
export function serve(dir = site) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', path.join(root, 'scripts/serve_web'), '--port', '0',
      '--directory', dir], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '', err = '', ready = false;
    const requests = [];
    server.stderr.on('data', (d) => { err += d; });
    server.stdout.on('data', (d) => {
      out += d;
      if (!ready) {
        const m = /port (\d+)\n/.exec(out);  // the whole first line
        if (!m) return;
        ready = true;
        out = out.slice(m.index + m[0].length);
        resolve({
          url: `http://127.0.0.1:${m[1]}/`,
          requests,
          stop: () => new Promise((done) => {
            if (server.exitCode !== null) return done();
            server.once('exit', done);
            server.kill();
          }),
        });
      }
      let nl;
      while ((nl = out.indexOf('\n')) >= 0) {
        const [method, file, status, encoding, bytes] = out.slice(0, nl).split(' ');
        out = out.slice(nl + 1);
        requests.push({ method, path: file, status: Number(status), encoding, bytes: Number(bytes) });
      }
    });
    server.on('error', reject);
    server.on('exit', (code) => { if (!ready) reject(new Error(`serve_web exited (${code}): ${err}`)); });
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
    // The system takes the touch: a touchcancel, which cannot be cancelled.
    cancel: () => send('touchCancel', []),
  };
}

// Several fingers as a phone's touch screen reports them: touchstart / touchmove / touchend /
// touchcancel events on the canvas, each listing every finger down (touches) and the ones it is
// about (changedTouches). Dispatched from the page: the DevTools protocol cannot lift one
// finger of several.
export function fingers(page) {
  const send = (type, changed, down) => page.evaluate(([type, changed, down]) => {
    const c = document.getElementById('canvas');
    const touch = ([id, x, y]) => new Touch({ identifier: id, target: c, clientX: x, clientY: y,
      pageX: x, pageY: y, screenX: x, screenY: y });
    const touches = down.map(touch);
    c.dispatchEvent(new TouchEvent(type, { bubbles: true, cancelable: type !== 'touchcancel',
      touches, targetTouches: touches, changedTouches: changed.map(touch) }));
  }, [type, changed, down]);
  const points = new Map();
  const list = () => [...points].map(([id, p]) => [id, p.x, p.y]);
  return {
    down: (id, x, y) => { points.set(id, { x, y }); return send('touchstart', [[id, x, y]], list()); },
    move: (id, x, y) => { points.set(id, { x, y }); return send('touchmove', [[id, x, y]], list()); },
    up: (id) => {
      const p = points.get(id);
      points.delete(id);
      return send('touchend', [[id, p.x, p.y]], list());
    },
  };
}

// Sweeps a finger held at (x0, y) from side to side, as a player scanning for a target, until
// a car or bot lights up; gives the state then, or null.
export async function sweepUntilLit(page, move, x0, y) {
  let x = x0, dir = -1;
  for (let i = 0; i < 1200; ++i) {
    x += dir * 3;
    if (x < x0 - 90 || x > x0 + 90) dir = -dir;
    await move(x, y);
    await nextFrame(page);
    const s = await state(page);
    if (s.phase !== 'race') return null;
    if (s.highlighted && !s.towed) return s;
  }
  return null;
}

export const setHidden = (page, hidden) => page.evaluate((h) => {
  Object.defineProperty(document, 'hidden', { value: h, configurable: true });
  Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible',
    configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);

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
