// The pause button and its panel on a phone, by touch: RESTART gives the race up and plays the
// same level again from its menu, without a win or a loss; the visit, restart and all, replays
// in the native simulator to the same races.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launch, nextFrame, openPhone, root, serve, shot, shots, state, tapButton, until,
  waitReady } from './harness.mjs';

const sim = ['build/test', 'build/release'].map((d) => path.join(root, d, 'src/app/towline'))
  .find((f) => existsSync(f));

let server, browser;
before(async () => { server = await serve(); browser = await launch(); });
after(async () => { await browser?.close(); await server?.stop(); });

test('RESTART on the pause panel plays the level again from its menu', async () => {
  const { ctx, page, errors } = await openPhone(browser, {
    init: () => localStorage.setItem('towline.prefs', '{"Level": 2}') });
  await page.goto(server.url + '?seed=5');
  await waitReady(page);
  await tapButton(page, 'UIManager.StartGame');
  const racing = await until(page, (s) => s.phase === 'race' && s.frames > 60 &&
    s.buttons.some((b) => b.name === 'PauseButton'));

  await tapButton(page, 'PauseButton');
  const paused = await until(page, (s) => s.paused);
  assert.ok(paused.buttons.some((b) => b.name === 'PauseRestart'), JSON.stringify(paused.buttons));
  await shot(page, 'pause-panel');
  await tapButton(page, 'PauseRestart');
  const menu = await until(page, (s) => s.phase === 'menu');
  assert.equal(menu.paused, false);
  assert.equal(menu.level, 2, 'the same level');
  const given = await page.evaluate(() => window.towline.reports());
  assert.equal(given.length, 1);
  assert.equal(given[0].result, 'restart');
  assert.deepEqual(given[0].storedLevel, { before: 2, after: 2 }, 'nothing won or lost');
  assert.equal(given[0].events.analytics.gameFinished, 0);
  assert.equal(given[0].events.attaches.player, racing.events.attaches.player,
    'the panel taps never hooked');
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('towline.prefs'))).Level, 2);

  // The level again, started as any race is.
  await tapButton(page, 'UIManager.StartGame');
  await until(page, (s) => s.phase === 'race' && s.frames > 60);
  if (sim) {
    for (let i = 0; i < 5; ++i) await nextFrame(page);
    const recording = await page.evaluate(() => window.towline.recording());
    assert.ok(recording.events.some((e) => e[1] === 'restart'));
    const file = path.join(shots, 'browser-restart.json');
    writeFileSync(file, JSON.stringify(recording));
    const replay = JSON.parse(execFileSync(sim, ['sim', '--input', file], { encoding: 'utf8' }));
    assert.equal(replay.races.length, 2);
    assert.deepEqual(replay.races[0], given[0], 'the race given up, byte for byte');
    assert.equal(replay.races[1].level, 2);
  }
  assert.deepEqual(errors, []);
  await ctx.close();
});
