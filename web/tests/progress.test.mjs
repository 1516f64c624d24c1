// Saved progress in localStorage: a won race moves the menu on to the next level after a
// reload; storage that throws, is full or holds garbage never stops the game, and a failed
// save is never shown as saved.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launch, nextFrame, openPhone, root, serve, shot, shots, state, until,
  waitReady } from './harness.mjs';

// The native simulator, when a native build is there (./test builds it first).
const sim = ['build/test', 'build/release'].map((d) => path.join(root, d, 'src/app/towline'))
  .find((f) => existsSync(f));

let server, browser;
before(async () => { server = await serve(); browser = await launch(); });
after(async () => { await browser?.close(); await server?.stop(); });

const autopilot = '?autopilot=1&seed=3&speed=6';

test('an autopilot race ends on the game-over panel; after a win the reload shows level 2', async () => {
  const { ctx, page, errors } = await openPhone(browser);
  await page.goto(server.url + autopilot);
  await waitReady(page);
  const over = await until(page, (s) => s.phase === 'gameover', { timeout: 120000 });
  await shot(page, 'game-over');
  assert.equal(over.result, 'win', JSON.stringify(over.standings));
  assert.equal(over.place, 1);
  assert.deepEqual(over.storedLevel, { before: 0, after: 1 });
  assert.equal(await page.evaluate(() => localStorage.getItem('towline.prefs')), '{"Level":1}');

  // The race played in the browser replays in the native simulator, rider for rider.
  if (sim) {
    for (let i = 0; i < 20; ++i) await nextFrame(page);
    const file = path.join(shots, 'browser-race.json');
    writeFileSync(file, JSON.stringify(await page.evaluate(() => window.towline.recording())));
    const replay = JSON.parse(execFileSync(sim, ['sim', '--input', file], { encoding: 'utf8' }));
    const reports = await page.evaluate(() => window.towline.reports());
    assert.equal(reports.length, 1);
    assert.equal(replay.result, 'win');
    assert.deepEqual(replay, reports[0], 'the same race, byte for byte');
  }

  await page.goto(server.url);
  await waitReady(page);
  const menu = await state(page);
  assert.equal(menu.phase, 'menu');
  assert.equal(menu.level, 1);
  await shot(page, 'menu-after-win');
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('broken storage: the game starts on level 1 and never claims a save it did not make', async () => {
  const cases = [
    ['storage that throws on every access', () => {
      for (const m of ['getItem', 'setItem'])
        Storage.prototype[m] = () => { throw new DOMException('blocked', 'SecurityError'); };
    }, null],
    ['localStorage itself throws', () => {
      Object.defineProperty(window, 'localStorage', {
        get() { throw new DOMException('denied', 'SecurityError'); } });
    }, null],
    ['storage full', () => {
      localStorage.setItem('towline.prefs', '{"Level":0}');
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    }, '{"Level":0}'],
    ['corrupt value', () => localStorage.setItem('towline.prefs', '{"Level": "9'), '{"Level":1}'],
    ['wrong type', () => localStorage.setItem('towline.prefs', '{"Level": 2.5}'), '{"Level":1}'],
  ];
  for (const [name, init, savedAfterWin] of cases) {
    const { ctx, page, errors } = await openPhone(browser, { init });
    await page.goto(server.url + autopilot);
    await waitReady(page);
    const first = await state(page);
    assert.equal(first.level, 0, name);
    const over = await until(page, (s) => s.phase === 'gameover', { timeout: 120000 });
    assert.equal(over.result, 'win', name);
    const saved = savedAfterWin === '{"Level":1}';
    assert.equal(over.storedLevel.after, saved ? 1 : 0, `${name}: ${JSON.stringify(over)}`);
    assert.equal(over.storageProblem === '', saved, `${name}: ${over.storageProblem}`);
    const raw = await page.evaluate(() => {
      try { return Object.getOwnPropertyDescriptor(Storage.prototype, 'getItem').value.call(window.localStorage, 'towline.prefs'); } catch (e) { return null; }
    });
    assert.equal(raw, savedAfterWin, name);
    // The menu says so when nothing can be kept.
    await page.goto(server.url);
    await waitReady(page);
    const menu = await until(page, (x) => x.frame > 2);
    const notice = menu.texts.some((t) => t.text === 'PROGRESS WILL NOT BE KEPT');
    assert.equal(notice, savedAfterWin !== '{"Level":1}', `${name}: ${JSON.stringify(menu.texts)}`);
    assert.deepEqual(errors, [], name);
    await ctx.close();
  }
});

test('one damaged key costs that key alone: the saved level is kept', async () => {
  const { ctx, page, errors } = await openPhone(browser, {
    init: () => localStorage.setItem('towline.prefs', '{"Level": 4, "Sound": "on"}') });
  await page.goto(server.url);
  await waitReady(page);
  const s = await until(page, (x) => x.frame > 2);
  assert.equal(s.level, 4);
  assert.ok(s.texts.some((t) => t.text === 'LEVEL 5'), JSON.stringify(s.texts));
  assert.match(s.storageProblem, /"Sound"/);
  assert.ok(!s.texts.some((t) => t.text === 'PROGRESS WILL NOT BE KEPT'));
  assert.deepEqual(errors, []);
  await ctx.close();
});
