// The page on a phone: it loads cleanly at the right resolution, the start button starts the
// race, a drag steers, lifting the finger on a highlighted target hooks it with vibration.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { finger, launch, nextFrame, openPhone, serve, shot, state, tapButton, until,
  waitReady, yawDelta } from './harness.mjs';

let server, browser;
before(async () => { server = await serve(); browser = await launch(); });
after(async () => { await browser?.close(); await server?.stop(); });

test('loads on a phone with no errors, canvas at twice its CSS size, menu first', async () => {
  const { ctx, page, errors } = await openPhone(browser);
  await page.goto(server.url + '?seed=3');
  await waitReady(page);
  const size = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { w: c.width, h: c.height, cssW: r.width, cssH: r.height,
      scrollable: document.scrollingElement.scrollHeight > innerHeight,
      touchAction: getComputedStyle(c).touchAction,
      userSelect: getComputedStyle(document.body).userSelect,
      // false: a long press's menu was refused
      contextMenu: c.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })),
      viewport: document.querySelector('meta[name=viewport]').content };
  });
  assert.deepEqual([size.cssW, size.cssH], [390, 844]);
  assert.deepEqual([size.w, size.h], [780, 1688], 'backing store is CSS x 2 (the cap), not x 3');
  assert.equal(size.touchAction, 'none');
  assert.equal(size.scrollable, false);
  assert.equal(size.userSelect, 'none');
  assert.equal(size.contextMenu, false);
  assert.match(size.viewport, /user-scalable=no/);
  const s = await state(page);
  assert.equal(s.phase, 'menu');
  assert.deepEqual(s.screen, [780, 1688]);
  await shot(page, 'menu-portrait');

  // Turned sideways: the backing store follows, the game gets the new screen size.
  await page.setViewportSize({ width: 844, height: 390 });
  const turned = await until(page, (x) => x.screen[0] === 1688);
  assert.deepEqual(turned.screen, [1688, 780]);
  await shot(page, 'menu-landscape');
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('start, steer right, hook a highlighted target: towed, pulses sent', async () => {
  // With the frame-time display on, for the screenshot.
  const { ctx, page, errors } = await openPhone(browser, {
    init: () => localStorage.setItem('towline.prefs', '{"FrameTime": 1}') });
  await page.goto(server.url + '?seed=3');
  await waitReady(page);
  await tapButton(page, 'UIManager.StartGame');
  const racing = await until(page, (s) => s.phase === 'race');
  assert.equal(racing.events.analytics.gameStarted, 1);

  const f = await finger(page);
  const cx = 195, cy = 600;
  await f.down(cx, cy);
  await nextFrame(page);
  const yaw0 = (await state(page)).yaw;
  for (let i = 1; i <= 8; ++i) { await f.move(cx + i * 10, cy); await nextFrame(page); }
  for (let i = 0; i < 5; ++i) await nextFrame(page);
  const turned = await state(page);
  assert.ok(yawDelta(yaw0, turned.yaw) > 2, `yaw ${yaw0} -> ${turned.yaw}: a drag right turns right`);

  // Sweep the finger slowly, as a player scanning for a target, until one lights up.
  let x = cx + 80, dir = -1, lit = null;
  for (let i = 0; i < 1200 && !lit; ++i) {
    x += dir * 3;
    if (x < cx - 90 || x > cx + 90) dir = -dir;
    await f.move(x, cy);
    await nextFrame(page);
    const s = await state(page);
    if (s.highlighted && !s.towed) lit = s;
  }
  assert.ok(lit, 'a car or bot was highlighted while steering');
  await f.up();
  const towed = await until(page, (s) => s.towed || s.phase !== 'race', { timeout: 5000 });
  assert.equal(towed.towed, true);
  assert.ok(towed.events.attaches.player >= 1);
  await until(page, (s) => s.events.haptics.light > 0 && s.events.haptics.heavy > 0,
    { timeout: 10000 });
  const pulses = await page.evaluate(() => window.__pulses);
  assert.ok(pulses.includes(10) && pulses.includes(25), `light and heavy pulses: ${pulses}`);
  assert.ok(pulses.every((ms) => ms === 10 || ms === 25));
  await shot(page, 'towed');
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('no vibration before the first tap, none with the setting off', async () => {
  // The autopilot plays, so the page's touches only count as the player's taps.
  for (const [name, prefs, touch, expectPulses] of [
    ['untouched page', '{"Level": 0}', null, false],
    ['a finger put down but not lifted (no tap yet)', '{"Level": 0}', 'hold', false],
    ['setting off', '{"Level": 0, "Haptics": 0}', 'tap', false],
    ['setting on', '{"Level": 0, "Haptics": 1}', 'tap', true],
  ]) {
    const { ctx, page, errors } = await openPhone(browser);
    await page.addInitScript((p) => localStorage.setItem('towline.prefs', p), prefs);
    await page.goto(server.url + '?autopilot=1&seed=3&speed=4');
    await waitReady(page);
    if (touch === 'tap') await page.touchscreen.tap(10, 10);
    if (touch === 'hold') await (await finger(page)).down(10, 10);
    const s = await until(page, (x) => x.events.haptics.heavy + x.events.haptics.light > 20);
    const pulses = await page.evaluate(() => window.__pulses.length);
    assert.equal(pulses > 0, expectPulses, `${name}: ${pulses} vibrations for ${JSON.stringify(s.events.haptics)}`);
    assert.deepEqual(errors, [], name);
    await ctx.close();
  }
});

test('a desktop browser plays with the mouse', async () => {
  const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const { page, errors } = await openPhone(browser, { context: ctx });
  await page.goto(server.url + '?seed=3');
  await waitReady(page);
  const s = await state(page);
  assert.deepEqual(s.screen, [1280, 720]);
  const b = s.buttons.find((x) => x.action === 'UIManager.StartGame');
  await page.mouse.click(b.x, b.y);
  await until(page, (x) => x.phase === 'race');
  const yaw0 = (await state(page)).yaw;
  await page.mouse.move(640, 500);
  await page.mouse.down();
  for (let i = 1; i <= 8; ++i) { await page.mouse.move(640 - i * 15, 500); await nextFrame(page); }
  const turned = await state(page);
  assert.ok(yawDelta(yaw0, turned.yaw) < -2, `yaw ${yaw0} -> ${turned.yaw}: a drag left turns left`);
  await page.mouse.up();
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('a game that cannot be fetched is named on the page', async () => {
  const { ctx, page } = await openPhone(browser);
  await page.route('**/towline.js', (route) => route.abort());
  await page.goto(server.url);
  await page.waitForFunction(() => /could not be loaded/.test(document.getElementById('note').textContent));
  await ctx.close();
});

test('without WebGL 2 the page says so instead of failing silently', async () => {
  const noGl = await launch({ args: ['--disable-webgl', '--disable-webgl2'] });
  try {
    const { page } = await openPhone(noGl);
    await page.goto(server.url);
    await page.waitForFunction(() => /WebGL 2/.test(document.getElementById('note').textContent));
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('note')).display), 'block');
  } finally {
    await noGl.close();
  }
});

test('the settings screen turns vibration off, and the page keeps it', async () => {
  const { ctx, page, errors } = await openPhone(browser);
  await page.goto(server.url + '?seed=3');
  await waitReady(page);
  await tapButton(page, 'SettingsMenu.Open');
  await until(page, (s) => s.buttons.some((b) => b.name === 'HapticsToggle'));
  await tapButton(page, 'HapticsToggle');
  await until(page, () => true);
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('towline.prefs'))).Haptics, 0);
  await shot(page, 'settings');
  await tapButton(page, 'SettingsMenu.Back');

  // The next visit: the autopilot hooks and lets go; the page has been touched, yet no vibration.
  await page.goto(server.url + '?autopilot=1&seed=3&speed=4');
  await waitReady(page);
  await page.touchscreen.tap(10, 10);
  await until(page, (s) => s.events.haptics.heavy > 3);
  assert.equal(await page.evaluate(() => window.__pulses.length), 0);
  assert.deepEqual(errors, []);
  await ctx.close();
});
