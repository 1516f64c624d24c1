// The page on every screen a player brings: small and large phones upright, a phone sideways
// in a browser tab, a desktop window. On each, every button is at least 44 CSS px tall and every
// text at least 12 CSS px, on the menu, the settings and in the race; a screenshot of each.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, nextFrame, openPhone, serve, shot, state, tapButton, until, waitReady } from './harness.mjs';

let server, browser;
before(async () => { server = await serve(); browser = await launch(); });
after(async () => { await browser?.close(); await server?.stop(); });

const sizes = [
  ['320x568', { width: 320, height: 568 }, true],
  ['360x780', { width: 360, height: 780 }, true],
  ['390x844', { width: 390, height: 844 }, true],
  ['844x390', { width: 844, height: 390 }, true],
  ['1280x800', { width: 1280, height: 800 }, false],
];

function check(s, where) {
  assert.ok(s.buttons.length > 0, `${where}: buttons on screen`);
  for (const b of s.buttons) {
    assert.ok(b.h >= 44, `${where}: ${b.name} is ${b.h.toFixed(1)} CSS px tall`);
    assert.ok(b.x >= 0 && b.x <= s.css[0] && b.y >= 0 && b.y <= s.css[1], `${where}: ${b.name} on screen`);
  }
  for (const t of s.texts) assert.ok(t.px >= 12, `${where}: "${t.text}" is ${t.px.toFixed(1)} CSS px`);
}

test('every screen size: buttons a finger can hit, texts one can read', async () => {
  for (const [name, viewport, phone] of sizes) {
    const ctx = await browser.newContext(phone
      ? { viewport, deviceScaleFactor: 2, isMobile: true, hasTouch: true }
      : { viewport, deviceScaleFactor: 1 });
    const { page, errors } = await openPhone(browser, { context: ctx });
    await page.goto(server.url + '?seed=3');
    await waitReady(page);
    const menu = await state(page);
    assert.deepEqual(menu.css, [viewport.width, viewport.height], name);
    check(menu, `${name} menu`);
    await shot(page, `size-${name}-menu`);

    const tap = async (action) => {
      if (phone) return tapButton(page, action);
      const s = await state(page);
      const b = s.buttons.find((x) => x.action === action || x.name === action);
      return page.mouse.click(b.x, b.y);
    };
    await tap('SettingsMenu.Open');
    const settings = await until(page, (s) => s.buttons.some((b) => b.name === 'HapticsToggle'));
    check(settings, `${name} settings`);
    await shot(page, `size-${name}-settings`);
    await tap('SettingsMenu.Back');
    await until(page, (s) => s.buttons.some((b) => b.action === 'UIManager.StartGame'));
    await tap('UIManager.StartGame');
    const race = await until(page, (s) => s.phase === 'race' && s.frames > 90);
    for (const t of race.texts) assert.ok(t.px >= 12, `${name} race: "${t.text}" is ${t.px} CSS px`);
    await shot(page, `size-${name}-race`);
    assert.deepEqual(errors, [], name);
    await ctx.close();
  }
});

test('the game-over panel upright on a small phone and sideways', async () => {
  for (const [name, viewport] of [['320x568', { width: 320, height: 568 }],
    ['844x390', { width: 844, height: 390 }]]) {
    const ctx = await browser.newContext({ viewport, deviceScaleFactor: 2, isMobile: true,
      hasTouch: true });
    const { page, errors } = await openPhone(browser, { context: ctx });
    await page.goto(server.url + '?autopilot=1&seed=3&speed=8');
    await waitReady(page);
    const over = await until(page, (s) => s.phase === 'gameover' && s.buttons.length > 0,
      { timeout: 120000 });
    for (let i = 0; i < 90; ++i) await nextFrame(page);  // the panel rises into place
    check(await state(page), `${name} game over`);
    await shot(page, `size-${name}-gameover`);
    assert.deepEqual(errors, [], name);
    await ctx.close();
  }
});
