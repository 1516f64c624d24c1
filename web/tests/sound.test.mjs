// The page's sound: no audio before the first touch (browsers forbid it), the race heard after
// it, a hidden page suspended, and with sound switched off no audio context at all. Web Audio
// is replaced by a recorder of what the game schedules.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, openPhone, serve, state, tapButton, until, waitReady } from './harness.mjs';

let server, browser;
before(async () => { server = await serve(); browser = await launch(); });
after(async () => { await browser?.close(); await server?.stop(); });

function fakeAudio() {
  window.__audio = { created: 0, buffers: 0, loud: 0, suspended: 0, closed: 0 };
  class FakeContext {
    constructor(o) {
      window.__audio.created++;
      this.state = 'running';
      this.sampleRate = o.sampleRate;
      this.destination = {};
    }
    get currentTime() { return performance.now() / 1000; }
    createBuffer(channels, frames) {
      const data = Array.from({ length: channels }, () => new Float32Array(frames));
      return { getChannelData: (i) => data[i], data };
    }
    createBufferSource() {
      const source = {
        connect() {},
        start() {
          window.__audio.buffers++;
          const peak = Math.max(...source.buffer.data[0].map(Math.abs));
          if (peak > 0.05) window.__audio.loud++;
        },
      };
      return source;
    }
    resume() { this.state = 'running'; return Promise.resolve(); }
    suspend() { this.state = 'suspended'; window.__audio.suspended++; return Promise.resolve(); }
    close() { this.state = 'closed'; window.__audio.closed++; return Promise.resolve(); }
  }
  window.AudioContext = FakeContext;
}

const audio = (page) => page.evaluate(() => window.__audio);
const startButton = async (page) =>
  (await state(page)).buttons.find((b) => b.action === 'UIManager.StartGame').name;

test('silent until the first touch, then the race is heard; hiding the page suspends it', async () => {
  const { ctx, page, errors } = await openPhone(browser, { init: fakeAudio });
  await page.goto(server.url + '?seed=3');
  await waitReady(page);
  assert.equal((await audio(page)).created, 0, 'no audio before a touch');
  await tapButton(page, await startButton(page));
  await until(page, (s) => s.phase === 'race');
  await page.waitForFunction(() => window.__audio.loud > 0, null, { timeout: 30000 });
  const heard = await audio(page);
  assert.equal(heard.created, 1);
  assert.ok(heard.buffers > 0);

  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForFunction(() => window.__audio.suspended > 0);
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('sound switched off in the settings opens no audio at all', async () => {
  const { ctx, page, errors } = await openPhone(browser, {
    init: () => localStorage.setItem('towline.prefs', '{"Level":0,"Sound":0}'),
  });
  await page.addInitScript(fakeAudio);
  await page.goto(server.url + '?seed=3');
  await waitReady(page);
  await tapButton(page, await startButton(page));
  await until(page, (s) => s.phase === 'race' && s.frames > 60);
  assert.equal((await audio(page)).created, 0);
  assert.deepEqual(errors, []);
  await ctx.close();
});
