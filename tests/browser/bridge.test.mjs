// The page's API object `ovk`: one method per host command, every argument
// forwarded, answers resolved as they come, frozen, and the progress event.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  browserForFile,
  devHostPath,
  fail,
  ok,
  openPage,
  startDevHost,
  stubScripts,
} from './lib/harness.mjs';

const METHODS = [
  ['minimize', 'win:minimize'],
  ['close', 'win:close'],
  ['config', 'config'],
  ['openLink', 'link:open'],
  ['musicPreference', 'prefs:music'],
  ['setMusicPreference', 'prefs:setMusic'],
  ['copy', 'clipboard:write'],
  ['paste', 'clipboard:read'],
  ['fivemInfo', 'fivem:info'],
  ['fivemPick', 'fivem:pick'],
  ['serverStatus', 'server:status'],
  ['gateConnect', 'gate:connect'],
  ['discordStats', 'discord:stats'],
  ['fivemSettings', 'fivem:settings'],
  ['setNickname', 'fivem:setNickname'],
  ['saveBinds', 'fivem:saveBinds'],
  ['rbinds', 'fivem:rbinds'],
  ['setRbind', 'fivem:setRbind'],
  ['gtaRead', 'gta:read'],
  ['gtaSave', 'gta:save'],
  ['crashList', 'crash:list'],
  ['crashReveal', 'crash:reveal'],
  ['crashZip', 'crash:zip'],
  ['cleanSizes', 'clean:sizes'],
  ['cleanRun', 'clean:run'],
  ['cacheInfo', 'cache:info'],
  ['cacheStart', 'cache:start'],
  ['cachePause', 'cache:pause'],
  ['cacheInstall', 'cache:install'],
  ['cacheOpenFolder', 'cache:openFolder'],
  ['cachePickFolder', 'cache:pickFolder'],
  ['securityCheck', 'security:check'],
];

// Argument lists as a screen could pass them; the host, not the page,
// enforces its limits, so five arguments must arrive as five.
const ARG_LISTS = [
  [],
  ['gate-1'],
  [{ resource: 'ovk_hud', command: 'hud', input: 'KEYBOARD', key: 'F7' }, 'F8'],
  [true, 0, null, ['fivem', 'server']],
  ['a', 'b', 'c', 'd', 'e'],
  ['teks "kutip" \\ dan ✕ ᚠ'],
];

let browser, site;
browserForFile((b, s) => ([browser, site] = [b, s]), { replace: stubScripts() });

function echoHost() {
  return Object.fromEntries(METHODS.map(([, cmd]) => [cmd, (args) => ok({ echo: args })]));
}

describe('forwarding', () => {
  test('every method sends its command name with all its arguments, in order', async () => {
    const s = await openPage(browser, site, { host: echoHost() });
    try {
      // exactly the table of methods plus onCacheProgress, all functions
      const keys = await s.page.evaluate(() => Object.keys(window.ovk).sort());
      assert.deepEqual(keys, [...METHODS.map(([m]) => m), 'onCacheProgress'].sort());
      const types = await s.page.evaluate(() => Object.values(window.ovk).map((v) => typeof v));
      assert.ok(types.every((t) => t === 'function'));
      for (const [method, cmd] of METHODS) {
        for (const args of ARG_LISTS) {
          s.calls.length = 0;
          const answer = await s.page.evaluate(([m, a]) => window.ovk[m](...a), [method, args]);
          assert.equal(s.calls.length, 1, `${method} made one call`);
          assert.equal(s.calls[0].name, cmd, `${method} names ${cmd}`);
          assert.deepEqual(s.calls[0].args, args, `${method}(${JSON.stringify(args)})`);
          assert.deepEqual(answer, { ok: true, data: { echo: args } });
        }
      }
    } finally {
      await s.close();
    }
  });
});

describe('answers', () => {
  // [case, method, scripted answer (undefined: no handler), outcome]
  const cases = [
    ['a refusal resolves with ok false and the message', 'fivemInfo', () => fail('FiveM tidak ditemukan'), {
      resolved: { ok: false, data: null, error: 'FiveM tidak ditemukan' },
    }],
    ['a success resolves with the data', 'fivemPick', () => ok({ path: '/x' }), { resolved: { ok: true, data: { path: '/x' } } }],
    ['an answer that arrives late still resolves', 'crashList',
      () => new Promise((r) => setTimeout(() => r(ok(7)), 200)), { resolved: { ok: true, data: 7 } }],
    ['an undeliverable call rejects', 'crashZip', () => {
      throw new Error('shell gone');
    }, { rejected: true }],
    ['an unknown command answers like the host', 'cacheInfo', undefined, {
      resolved: { ok: false, data: null, error: 'Operasi tidak dikenal' },
    }],
  ];
  test('answers resolve whatever their outcome; only an undelivered call rejects', async () => {
    const host = {};
    for (const [, method, handler] of cases) {
      if (handler) host[METHODS.find(([m]) => m === method)[1]] = handler;
    }
    const s = await openPage(browser, site, { host });
    try {
      for (const [name, method, , want] of cases) {
        const got = await s.page.evaluate((m) =>
          window.ovk[m]().then(
            (v) => ({ resolved: v }),
            (e) => ({ rejected: e instanceof Error }),
          ), method);
        assert.deepEqual(got, want, name);
      }
    } finally {
      await s.close();
    }
  });
});

describe('frozen', () => {
  const attempts = [
    ['replace a method', 'window.ovk.gateConnect = () => "hijacked";'],
    ['replace a method in strict code', '"use strict"; window.ovk.gateConnect = () => "hijacked";'],
    ['add a member', 'window.ovk.hijack = () => "hijacked";'],
    ['define a member', 'Object.defineProperty(window.ovk, "extra", { value: 1 });'],
    ['delete a method', 'delete window.ovk.gateConnect;'],
    ['replace the whole object', 'window.ovk = { gateConnect: () => "hijacked" };'],
    ['change the prototype', 'Object.setPrototypeOf(window.ovk, { extra: 1 });'],
  ];
  test('replacing, adding or removing members has no effect', async () => {
    const s = await openPage(browser, site, { host: { 'gate:connect': (args) => ok({ applied: args[0] }) } });
    try {
      assert.equal(await s.page.evaluate(() => Object.isFrozen(window.ovk)), true);
      for (const [what, code] of attempts) {
        await s.page.evaluate((c) => {
          try {
            new Function(c)();
          } catch {
            /* a strict-mode TypeError is one way of having no effect */
          }
        }, code);
        // One method per command, and the progress subscription.
        const state = await s.page.evaluate(async () => ({
          answer: await window.ovk.gateConnect('main'),
          extra: 'hijack' in window.ovk || 'extra' in window.ovk,
          count: Object.keys(window.ovk).length,
        }));
        assert.deepEqual(state, { answer: { ok: true, data: { applied: 'main' } }, extra: false, count: METHODS.length + 1 }, what);
      }
    } finally {
      await s.close();
    }
  });

  test('an ovk that already exists is left in place', async () => {
    const s = await openPage(browser, site, {
      beforeGoto: (sess) => sess.page.addInitScript(() => {
        window.ovk = { mine: true };
      }),
    });
    try {
      assert.deepEqual(await s.page.evaluate(() => window.ovk), { mine: true });
      assert.equal(s.calls.length, 0);
    } finally {
      await s.close();
    }
  });

  test('without a host runtime the object exists and its calls reject', async () => {
    const s = await openPage(browser, site, { runtime: false });
    try {
      const got = await s.page.evaluate(async () => ({
        frozen: Object.isFrozen(window.ovk),
        call: await window.ovk.config().then(
          () => 'resolved',
          () => 'rejected',
        ),
        subscribe: window.ovk.onCacheProgress(() => {}) === undefined,
      }));
      assert.deepEqual(got, { frozen: true, call: 'rejected', subscribe: true });
    } finally {
      await s.close();
    }
  });
});

describe('progress event', () => {
  let s;
  before(async () => {
    s = await openPage(browser, site);
  });
  after(async () => s?.close());
  test('onCacheProgress receives every event, in order, for every listener', async () => {
    {
      await s.page.evaluate(() => {
        window.seen = [[], []];
        window.ovk.onCacheProgress((p) => window.seen[0].push(p));
        window.ovk.onCacheProgress((p) => window.seen[1].push(p.have));
      });
      assert.equal(await s.listeners('cache:progress'), 2);
      const events = Array.from({ length: 60 }, (_, i) => ({
        status: i === 59 ? 'done' : 'downloading',
        have: i * 1024,
        size: 59 * 1024,
        speed: 2048,
        eta: 59 - i,
        message: '',
      }));
      for (const e of events) await s.fire('cache:progress', e);
      await s.fire('other:event', { have: -1 });
      const seen = await s.page.evaluate(() => window.seen);
      assert.deepEqual(seen[0], events);
      assert.deepEqual(seen[1], events.map((e) => e.have));
    }
  });

  test('what the subscription returns is passed back', async () => {
    {
      const got = await s.page.evaluate(() => {
        const n = [];
        const off = window.ovk.onCacheProgress((p) => n.push(p));
        return { type: typeof off, off };
      });
      assert.equal(got.type, 'function');
      await s.page.evaluate(() => {
        window.n = [];
        const off = window.ovk.onCacheProgress((p) => window.n.push(p));
        off();
      });
      await s.fire('cache:progress', { have: 1 });
      assert.deepEqual(await s.page.evaluate(() => window.n), []);
    }
  });
});

describe('through the real host', { skip: devHostPath() ? false : 'OVK_DEVHOST not set' }, () => {
  test('stored preferences, refusals and window commands reach the host and come back', async () => {
    const host = await startDevHost();
    try {
      // The screen scripts would write the music preference themselves.
      const s = await openPage(browser, host, { runtime: false, stub: true });
      try {
        const got = await s.page.evaluate(async () => ({
          fresh: await window.ovk.musicPreference(),
          set: await window.ovk.setMusicPreference(false),
          after: await window.ovk.musicPreference(),
          badArg: await window.ovk.setMusicPreference('ya'),
          copy: await window.ovk.copy('OVKGFX1:e30='),
          paste: await window.ovk.paste(),
          noArgs: await window.ovk.minimize(),
        }));
        assert.deepEqual(got.fresh, { ok: true, data: { enabled: true, stored: false } });
        assert.deepEqual(got.set, { ok: true, data: null });
        assert.deepEqual(got.after, { ok: true, data: { enabled: false, stored: true } });
        assert.deepEqual(got.badArg, { ok: false, data: null, error: 'Preferensi musik tidak valid' });
        assert.deepEqual(got.paste, { ok: true, data: 'OVKGFX1:e30=' });
        assert.equal(got.noArgs.ok, true);
        const effects = await host.effects();
        assert.ok(effects.some((e) => e.op === 'minimize'), JSON.stringify(effects));
      } finally {
        await s.close();
      }
    } finally {
      await host.close();
    }
  });
});
