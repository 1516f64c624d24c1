// Touch as a phone sends it, the awkward cases: the system cancels a touch, the page is left
// with a finger held, a second finger takes over, and many pulses in one frame.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { finger, fingers, launch, nextFrame, openPhone, serve, setHidden, state, sweepUntilLit,
  tapButton, until, waitReady, yawDelta } from './harness.mjs';

let server, browser;
before(async () => { server = await serve(); browser = await launch(); });
after(async () => { await browser?.close(); await server?.stop(); });

async function race(page) {
  await page.goto(server.url + '?seed=3');
  await waitReady(page);
  await tapButton(page, 'UIManager.StartGame');
  await until(page, (s) => s.phase === 'race' && s.frames > 20);
}

const frames = async (page, n) => { for (let i = 0; i < n; ++i) await nextFrame(page); };

test('a finger taken away with a target lit never hooks: system cancel, or the page left', async () => {
  for (const how of ['touchcancel', 'page hidden, finger lifted unseen', 'page hidden, finger kept']) {
    const { ctx, page, errors } = await openPhone(browser);
    await race(page);
    const f = await finger(page);  // the browser's own touches: its touchcancel is not cancelable
    await f.down(195, 600);
    const lit = await sweepUntilLit(page, (x, y) => f.move(x, y), 195, 600);
    assert.ok(lit, `${how}: a target lit up`);
    const attaches = lit.events.attaches.player;
    if (how === 'touchcancel') {
      await f.cancel();
    } else {
      await setHidden(page, true);
      if (how === 'page hidden, finger lifted unseen') await f.up();
      await setHidden(page, false);
      await until(page, (s) => s.paused);
      await page.touchscreen.tap(195, 780);  // beside the pause panel (the kept finger still down)
    }
    await frames(page, 20);
    const after = await state(page);
    assert.equal(after.paused, false, how);
    assert.equal(after.events.attaches.player, attaches, `${how}: no hook`);
    assert.equal(after.towed, false, how);
    if (how === 'page hidden, finger kept') await f.up();  // lifted at last: still no hook
    await frames(page, 5);
    assert.equal((await state(page)).events.attaches.player, attaches, how);
    assert.deepEqual(errors, [], `${how}: no console errors`);
    await ctx.close();
  }
});

test('the second finger steers once the first lifts, from where it is', async () => {
  const { ctx, page, errors } = await openPhone(browser);
  await race(page);
  const f = fingers(page);
  await f.down(1, 195, 600);
  await frames(page, 3);
  await f.down(2, 300, 650);
  for (let i = 1; i <= 6; ++i) { await f.move(2, 300 - i * 15, 650); await nextFrame(page); }
  await frames(page, 10);
  const yaw0 = (await state(page)).yaw;
  await f.up(1);
  await frames(page, 10);
  const yaw1 = (await state(page)).yaw;
  assert.ok(Math.abs(yawDelta(yaw0, yaw1)) < 0.5,
    `yaw ${yaw0} -> ${yaw1}: the second finger's drag before it took over counts for nothing`);
  for (let i = 1; i <= 8; ++i) { await f.move(2, 210 + i * 10, 650); await nextFrame(page); }
  await frames(page, 10);
  const yaw2 = (await state(page)).yaw;
  assert.ok(yawDelta(yaw1, yaw2) > 2, `yaw ${yaw1} -> ${yaw2}: the second finger steers right`);
  await f.up(2);
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('at most one vibration per animation frame, the strongest of the frame', async () => {
  const { ctx, page, errors } = await openPhone(browser, {
    init: () => {
      // Each vibration is tagged with the animation frame it came in.
      window.__frame = 0;
      window.__byFrame = [];
      const tick = () => { window.__frame++; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
      navigator.vibrate = (ms) => { window.__byFrame.push([window.__frame, ms]); return true; };
    } });
  await page.goto(server.url + '?autopilot=1&seed=3&speed=2');
  await waitReady(page);
  await page.touchscreen.tap(10, 10);  // the first tap: the browser allows vibration from now
  const s = await until(page, (x) => x.events.haptics.heavy > 6);
  const calls = await page.evaluate(() => window.__byFrame);
  const perFrame = new Map();
  for (const [frame] of calls) perFrame.set(frame, (perFrame.get(frame) || 0) + 1);
  assert.ok(calls.length > 0);
  assert.equal(Math.max(...perFrame.values()), 1, `${calls.length} calls: ${JSON.stringify(calls)}`);
  assert.ok(calls.length < s.events.haptics.light + s.events.haptics.heavy,
    'two steps a frame: their pulses merge');
  assert.ok(calls.some(([, ms]) => ms === 25), 'heavy pulses win their frames');
  assert.deepEqual(errors, []);
  await ctx.close();
});
