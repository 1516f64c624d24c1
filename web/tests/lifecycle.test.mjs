// The page's lifecycle: a hidden page stops its frames and pauses the race until a tap; so does
// a lost WebGL context, and once restored the same race is drawn again.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, nextFrame, openPhone, serve, setHidden, shot, state, tapButton, until,
  waitReady } from './harness.mjs';

let server, browser;
before(async () => { server = await serve(); browser = await launch(); });
after(async () => { await browser?.close(); await server?.stop(); });


const settle = (page, ms) => page.waitForTimeout(ms);

async function startRace(page) {
  await page.goto(server.url + '?seed=5');
  await waitReady(page);
  await tapButton(page, 'UIManager.StartGame');
  return until(page, (s) => s.phase === 'race' && s.frames > 30);
}

test('hidden page: no frames, the race pauses; shown again it waits for a tap', async () => {
  const { ctx, page, errors } = await openPhone(browser);
  await startRace(page);
  await setHidden(page, true);
  const hidden = await state(page);
  assert.equal(hidden.paused, true);
  await settle(page, 400);
  const later = await state(page);
  assert.equal(later.frame, hidden.frame, 'no game steps while hidden');
  assert.equal(later.drawn, hidden.drawn, 'no drawing while hidden');

  await setHidden(page, false);
  const shown = await until(page, (s) => s.drawn > later.drawn);
  assert.equal(shown.paused, true);
  assert.equal(shown.frame, hidden.frame, 'still paused: the race waits');
  await shot(page, 'paused');
  const towedBefore = shown.events.attaches.player;
  await page.touchscreen.tap(195, 780); // beside the pause panel
  const resumed = await until(page, (s) => s.frame > shown.frame + 10);
  assert.equal(resumed.paused, false);
  assert.equal(resumed.phase, 'race');
  assert.equal(resumed.events.attaches.player, towedBefore, 'the resuming tap is not a hook shot');
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('a hidden menu stops its frames too, and comes back without a pause', async () => {
  const { ctx, page } = await openPhone(browser);
  await page.goto(server.url);
  await waitReady(page);
  await setHidden(page, true);
  const hidden = await state(page);
  await settle(page, 300);
  assert.equal((await state(page)).drawn, hidden.drawn);
  await setHidden(page, false);
  const back = await until(page, (s) => s.frame > hidden.frame + 5);
  assert.equal(back.paused, false);
  await ctx.close();
});

test('a lost WebGL context pauses the race; restored, it is drawn and a tap goes on', async () => {
  const { ctx, page, errors } = await openPhone(browser);
  await startRace(page);
  await page.evaluate(() => {
    const gl = document.getElementById('canvas').getContext('webgl2');
    window.__lose = gl.getExtension('WEBGL_lose_context');
    window.__lose.loseContext();
  });
  const lost = await until(page, (s) => s.contextLost);
  await settle(page, 300);
  const stillLost = await state(page);
  assert.equal(stillLost.drawn, lost.drawn, 'nothing drawn without a context');
  assert.equal(stillLost.paused, true);
  assert.equal(stillLost.frame, lost.frame, 'the race does not run on unseen');

  await page.evaluate(() => window.__lose.restoreContext());
  const shown = await until(page, (s) => !s.contextLost && s.drawn > stillLost.drawn);
  assert.equal(shown.paused, true, 'back, it waits for the player');
  await page.touchscreen.tap(195, 780); // beside the pause panel
  const back = await until(page, (s) => s.drawn > shown.drawn + 10);
  assert.equal(back.phase, 'race');
  assert.equal(back.paused, false);
  assert.ok(back.frame > stillLost.frame);
  for (let i = 0; i < 5; ++i) await nextFrame(page);
  await shot(page, 'context-restored');
  // The drawing is really back: the canvas is not blank.
  const pixels = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
    const c = document.getElementById('canvas');
    const probe = document.createElement('canvas');
    probe.width = 8; probe.height = 8;
    const g = probe.getContext('2d');
    g.drawImage(c, 0, 0, 8, 8);
    resolve(Array.from(g.getImageData(0, 0, 8, 8).data).some((v, i) => i % 4 !== 3 && v > 0));
  })));
  assert.equal(pixels, true, 'the restored context draws');
  assert.deepEqual(errors, []);
  await ctx.close();
});
