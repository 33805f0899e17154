// Shared pieces of the home-screen and ambience tests: a scripted host with
// sensible answers, status documents, and small page helpers that work with
// the paused fake clock (playwright's actionability checks wait for animation
// frames, which do not come while the clock stands still, so clicks are
// dispatched directly).
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import { openPage, ok, rendererRoot } from './lib/harness.mjs';

export const T0 = Date.UTC(2026, 11, 15, 8, 0, 0); // 15:00 in Jakarta
export const T0S = T0 / 1000;

export const GATES = [
  { id: 'main', name: 'Orvanel', statusId: 'utama' },
  { id: 'second', name: 'Jakarta', statusId: 'jakarta' },
];

export const LINKS = {
  discord: 'https://discord.gg/orvanel',
  website: 'https://orvanel-senmire.id',
  tiktok: 'https://tiktok.example/@ovk',
  rules: 'https://orvanel-senmire.id/rules',
  store: 'https://orvanel-senmire.id/store',
};

export function config(over = {}) {
  return {
    version: '1.1.0',
    serverName: 'Orvanel Senmire',
    links: { ...LINKS },
    gates: GATES,
    news: [],
    config: { source: 'lokal', at: null, skipped: [] },
    ...over,
  };
}

export const PROVIDERS = [
  { id: 'indihome', label: 'IndiHome', saran: 'jakarta' },
  { id: 'biznet', label: 'Biznet', saran: 'utama' },
];

// A status document `age` seconds old (relative to T0 unless `ts` is given).
export function statusDoc({ age = 0, ts, gates = { utama: 'ok', jakarta: 'ok' }, online = true, players = 42, max = 128, providers = PROVIDERS } = {}) {
  return {
    ts: ts ?? T0S - age,
    server: { online, players, max },
    gates: Object.entries(gates).map(([id, status], i) => ({ id, status, ping_ms: status === 'none' ? null : 20 + i })),
    providers,
  };
}

export function statusAnswer(data, { error = null, nextPollAt = T0 + 60000 } = {}) {
  return ok({ data, error, nextPollAt });
}

// One second of silent 8 kHz mono PCM in a WAV container: the music element
// gets something real to play without depending on the size of the asset.
export function silentWav(seconds = 1) {
  const rate = 8000;
  const n = rate * seconds;
  const b = Buffer.alloc(44 + n * 2);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + n * 2, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 2, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(n * 2, 40);
  return b;
}

export function hasRealMusic() {
  return fs.existsSync(path.join(rendererRoot, 'assets', 'ambience.mp3'));
}

// A scripted host that answers every command the home screen and the
// ambience scripts send at boot; `over` replaces single handlers.
export function host(over = {}) {
  return {
    config: () => ok(config()),
    'server:status': () => statusAnswer(null),
    'prefs:music': () => ok({ enabled: true, stored: true }),
    'prefs:setMusic': () => ok(null),
    'fivem:info': () => ok({ path: null, running: false }),
    'discord:stats': () => ok(null),
    'gate:connect': () => ok({ applied: true }),
    'link:open': () => ok(null),
    'win:minimize': () => ok(null),
    'win:close': () => ok(null),
    ...over,
  };
}

// Opens the page with the fake clock paused at `time`, local storage seeded
// before any script runs, and waits until the boot has asked for the status.
export async function open(browser, site, { hostOver = {}, time = T0, local, waitFor = 'server:status', ...rest } = {}) {
  const s = await openPage(browser, site, {
    host: host(hostOver),
    // Installed a minute early and paused at `time` before the page loads:
    // the fake clock runs freely until paused and may only move forward.
    clock: { time: time - 60000 },
    ...rest,
    beforeGoto: async (session) => {
      await session.clock.pauseAt(time);
      if (local !== undefined) {
        await session.page.addInitScript((v) => {
          if (v === null) window.localStorage.removeItem('ovk.musicEnabled');
          else window.localStorage.setItem('ovk.musicEnabled', v);
        }, local);
      }
      if (rest.beforeGoto) await rest.beforeGoto(session);
    },
  });
  if (waitFor) await until(() => s.callsTo(waitFor).length > 0, `a "${waitFor}" call`);
  return s;
}

// Polls a condition from the test side (the page's clock is fake). The
// deadline only ends a test that is truly stuck; it is not a speed goal.
export async function until(fn, what = 'condition', timeoutMs = 30000) {
  const start = Date.now();
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() - start > timeoutMs) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export async function untilText(s, id, expected) {
  let last;
  await until(async () => {
    last = await text(s, id);
    return last === expected;
  }, `#${id} to read ${JSON.stringify(expected)} (last: ${JSON.stringify(last)})`);
}

export const text = (s, id) => s.page.evaluate((i) => document.getElementById(i)?.textContent ?? null, id);

// Runs fn on the open page, then asks that the page logged no script errors
// (a missing file of another panel is not one of this page's), and closes the
// page either way.
export async function closeAfter(s, fn = async () => {}) {
  try {
    await fn(s);
    const errors = s.consoleErrors.filter((e) => !e.startsWith('Failed to load resource'));
    assert.deepEqual(errors, [], 'no script errors');
  } finally {
    await s.close();
  }
}

export const click = (s, selector) =>
  s.page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el) throw new Error('no element ' + sel);
    el.click();
  }, selector);

// Waits, without moving the clock, until every host call so far is answered
// and the page has run what the answers set off: after it, "nothing more
// happened" holds for good (the page's timers wait for the paused clock).
export async function settle(s) {
  await s.quiet();
}
