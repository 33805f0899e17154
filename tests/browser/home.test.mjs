// Home screen and gate panel against a scripted host, with a paused clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { ok, fail, deferred, browserForFile } from './lib/harness.mjs';
import {
  T0,
  T0S,
  GATES,
  config,
  statusDoc,
  statusAnswer,
  open,
  closeAfter,
  until,
  untilText,
  text,
  click,
} from './home-fixtures.mjs';

let browser, site;
browserForFile((b, s) => ([browser, site] = [b, s]));

// The fireflies are not under test here: reduced motion keeps them to one
// frame, so that moving the fake clock by minutes stays cheap.
async function withPage(opts, fn) {
  await closeAfter(await open(browser, site, { reducedMotion: true, ...opts }), fn);
}

const cards = (s) =>
  s.page.evaluate(() =>
    [...document.querySelectorAll('#gates .gate-card')].map((c) => ({
      gate: c.dataset.gate,
      best: c.classList.contains('best'),
      badge: c.querySelector('.status-badge').textContent,
      badgeClass: c.querySelector('.status-badge').className,
      values: [...c.querySelectorAll('.metric-value')].map((v) => v.textContent),
      note: c.querySelector('.gate-note').textContent,
      bars: [...c.querySelectorAll('.bar')].map((b) => [b.className.replace('bar ', ''), b.title]),
    })),
  );

const selectProvider = (s, id) =>
  s.page.evaluate((v) => {
    const sel = document.getElementById('statusProvider');
    sel.value = v;
    sel.dispatchEvent(new Event('change'));
  }, id);

// Waits for the status answer to be rendered (the measure button leaves "Memuat…").
async function statusShown(s) {
  await until(async () => (await text(s, 'gateMeasureAll')) !== 'Memuat…' && s.callsTo('server:status').length > 0);
}

// Lets the next tick ask for the status again (the scripted host answers
// nextPollAt 0) and waits until the new answer is on screen.
async function repoll(s) {
  const n = s.callsTo('server:status').length;
  await s.clock.runFor(1000);
  await until(() => s.callsTo('server:status').length > n, 'another status call');
  await statusShown(s);
}

test('the staleness rule: exactly 180 s is fresh, 181 s is stale', async () => {
  await withPage({}, async (s) => {
    const cases = [
      [null, T0, true],
      [{ ts: T0S - 180 }, T0, false],
      [{ ts: T0S - 181 }, T0, true],
      [{ ts: T0S - 180.5 }, T0, true],
      [{ ts: T0S }, undefined, false], // default "now" is the page clock
    ];
    for (const [doc, now, want] of cases) {
      const got = await s.page.evaluate(([d, n]) => window.statusIsStale(d, n ?? undefined), [doc, now ?? null]);
      assert.equal(got, want, JSON.stringify({ doc, now }));
    }
  });
});

test('boot fills title, news, navigation links and footer from the configuration', async () => {
  const cases = [
    { name: 'all links', links: { discord: 'https://d', website: 'https://w', tiktok: 'https://t', rules: 'https://r', store: 'https://s' }, nav: ['rules', 'store'], foot: ['v1.1.0', 'Discord', 'Situs', 'TikTok'] },
    { name: 'no rules, no tiktok', links: { discord: 'https://d', website: 'https://w', store: 'https://s' }, nav: ['store'], foot: ['v1.1.0', 'Discord', 'Situs'] },
    { name: 'no links at all', links: {}, nav: [], foot: ['v1.1.0'] },
  ];
  const news = [
    { day: '12', month: 'DES', title: '<b>Musim dingin</b>', body: 'Salju <img src=x onerror="window.pwned=1"> turun.' },
    { day: '3', month: 'NOV', title: 'Gerbang baru', body: 'Jakarta dibuka.' },
  ];
  for (const c of cases) {
    await withPage({ hostOver: { config: () => ok(config({ links: c.links, news })) } }, async (s) => {
      assert.equal(await text(s, 'barVer'), 'v1.1.0');
      const got = await s.page.evaluate(() => ({
        nav: [...document.querySelectorAll('[data-link]')].map((b) => b.dataset.link),
        navItemsLeft: [...document.querySelectorAll('[data-link]')].every((b) => b.closest('li')),
        foot: [...document.getElementById('foot').children].map((e) => e.textContent),
        posts: [...document.getElementById('news').children].map((p) => p.textContent),
        markup: document.querySelectorAll('#news b, #news img').length,
        pwned: window.pwned === 1,
      }));
      assert.deepEqual(got.nav, c.nav, c.name);
      assert.deepEqual(got.foot, c.foot, c.name);
      assert.deepEqual(got.posts, ['12DES<b>Musim dingin</b>Salju <img src=x onerror="window.pwned=1"> turun.', '3NOVGerbang baruJakarta dibuka.']);
      assert.equal(got.markup, 0, 'news is text, never markup');
      assert.equal(got.pwned, false);
      for (const key of c.nav) {
        await click(s, `[data-link="${key}"]`);
        await until(() => s.callsTo('link:open').some((x) => x.args[0] === key), `link:open ${key}`);
      }
      if (c.foot.includes('Situs')) {
        await click(s, '#foot button:nth-of-type(2)');
        await until(() => s.callsTo('link:open').some((x) => x.args[0] === 'website'), 'link:open website');
      }
      // A refused link gives no message.
      s.setHandler('link:open', () => fail('Link tidak diizinkan'));
      if (c.foot.includes('Discord')) {
        const before = s.callsTo('link:open').length;
        await click(s, '#foot button');
        await until(() => s.callsTo('link:open').length > before);
        assert.equal(await s.page.evaluate(() => document.getElementById('toast').classList.contains('on')), false);
      }
    });
  }
});

test('a failed configuration leaves only the window buttons alive', async () => {
  await withPage({ hostOver: { config: () => fail('Pengaturan rusak') }, waitFor: 'config' }, async (s) => {
    await untilText(s, 'toast', 'Pengaturan rusak');
    assert.equal(await s.page.evaluate(() => document.getElementById('toast').className.includes('err')), true);
    await click(s, '[data-tab="gate"]');
    await click(s, '#btnMin');
    await until(() => s.callsTo('win:minimize').length === 1, 'win:minimize');
    await s.clock.runFor(5000);
    assert.equal(s.callsTo('server:status').length, 0, 'no status polling');
    assert.equal(await s.page.evaluate(() => document.getElementById('tab-gate').hidden), true, 'no tabs');
    assert.equal(await text(s, 'barVer'), '');
  });
});

test('status age decides badges, highlight, advice and the seal\'s gate', async () => {
  // Provider "indihome" suggests jakarta; the status says both gates are fine.
  const cases = [
    { age: 180, badge: 'Normal', best: 'second', advice: 'Saran IndiHome: Jakarta', seal: 'second', late: '' },
    { age: 181, badge: 'Data tertunda', best: null, advice: 'Saran belum digunakan karena data belum tersedia atau tertunda.', seal: 'main', late: ' (terakhir)' },
  ];
  for (const c of cases) {
    await withPage({ hostOver: { 'server:status': () => statusAnswer(statusDoc({ age: c.age })) } }, async (s) => {
      await statusShown(s);
      await selectProvider(s, 'indihome');
      const got = await cards(s);
      assert.deepEqual(got.map((g) => g.badge), [c.badge, c.badge], `age ${c.age}`);
      assert.deepEqual(got.filter((g) => g.best).map((g) => g.gate), c.best ? [c.best] : []);
      assert.deepEqual(got[0].values, [`20 ms${c.late}`, `42/128${c.late}`]);
      assert.equal(await text(s, 'providerAdvice'), c.advice);
      assert.match(got[0].note, new RegExp(`^Sumber status\\.orvanel-senmire\\.id · 15 Des 2026[ ,]+14[.:]5\\d[.:]\\d\\d${c.age > 180 ? ' · Data tertunda' : ''}$`));
      await click(s, '#seal');
      await until(() => s.callsTo('gate:connect').length === 1, 'gate:connect');
      assert.deepEqual(s.callsTo('gate:connect')[0].args, [c.seal]);
    });
  }
});

test('the status line and the online chip follow the data', async () => {
  const cases = [
    { name: 'no data', doc: null, line: ['Menunggu data status produksi…'], dots: [], history: true, chip: 'Status belum tersedia', chipDot: 'dot unknown', title: '' },
    { name: 'stale', doc: statusDoc({ age: 600, online: true, players: 7, max: 64 }), line: [/^Data tertunda · pembaruan 15 Des 2026/, 'Data terakhir: online · 7/64 pemain saat itu.'], dots: ['dot stale'], history: true, chip: 'Data tertunda', chipDot: 'dot stale', title: '' },
    { name: 'online', doc: statusDoc({ players: 1234, max: 2048 }), line: ['1234 / 2048 jiwa di Senmire'], dots: ['dot'], history: false, chip: '1234 online', chipDot: 'dot', title: /^Sumber status produksi · 15 Des 2026/ },
    { name: 'offline', doc: statusDoc({ online: false, players: 0 }), line: ['Server produksi offline'], dots: ['dot off'], history: false, chip: 'Offline', chipDot: 'dot off', title: /^Sumber status produksi · / },
  ];
  let doc = null;
  await withPage({ hostOver: { 'server:status': () => statusAnswer(doc, { nextPollAt: 0 }) } }, async (s) => {
    for (const c of cases) {
      doc = c.doc;
      await repoll(s);
      const got = await s.page.evaluate(() => {
        const meta = document.getElementById('meta');
        const chip = document.getElementById('onlineChip');
        return {
          line: [...meta.children].map((e) => e.textContent),
          dots: [...meta.querySelectorAll('.dot')].map((d) => d.className),
          history: meta.classList.contains('history'),
          chip: chip.textContent,
          chipDot: chip.querySelector('.dot').className,
          title: chip.title,
        };
      });
      assert.equal(got.line.length, c.line.length, c.name);
      c.line.forEach((want, i) => (want instanceof RegExp ? assert.match(got.line[i], want) : assert.equal(got.line[i], want, c.name)));
      assert.deepEqual(got.dots, c.dots, c.name);
      assert.equal(got.history, c.history, c.name);
      assert.equal(got.chip, c.chip, c.name);
      assert.equal(got.chipDot, c.chipDot, c.name);
      if (c.title instanceof RegExp) assert.match(got.title, c.title);
      else assert.equal(got.title, c.title, c.name);
    }
  });
});

test('best gate without a provider: first "ok" gate, else the first gate', async () => {
  const cases = [
    { gates: { utama: 'warn', jakarta: 'ok' }, best: 'second', badges: ['Terganggu', 'Normal'], cls: ['slow', 'good'] },
    { gates: { utama: 'ok', jakarta: 'ok' }, best: 'main', badges: ['Normal', 'Normal'], cls: ['good', 'good'] },
    { gates: { utama: 'bad', jakarta: 'warn' }, best: 'main', badges: ['Gangguan', 'Terganggu'], cls: ['bad', 'slow'] },
    { gates: { jakarta: 'none' }, best: 'main', badges: ['Tidak ada data', 'Tidak ada data'], cls: ['empty', 'empty'] },
  ];
  let doc = null;
  await withPage({ hostOver: { 'server:status': () => statusAnswer(doc, { nextPollAt: 0 }) } }, async (s) => {
    for (const c of cases) {
      doc = statusDoc({ ts: T0S + s.callsTo('server:status').length, gates: c.gates });
      await repoll(s);
      const got = await cards(s);
      assert.deepEqual(got.map((g) => g.badge), c.badges, JSON.stringify(c.gates));
      assert.deepEqual(got.map((g) => g.badgeClass), c.cls.map((k) => `status-badge ${k}`));
      assert.deepEqual(got.filter((g) => g.best).map((g) => g.gate), [c.best]);
      assert.equal(await text(s, 'providerAdvice'), 'Pilih provider untuk melihat saran gerbang dari monitor.');
      const n = s.callsTo('gate:connect').length;
      await click(s, '#seal');
      await until(() => s.callsTo('gate:connect').length === n + 1);
      assert.deepEqual(s.callsTo('gate:connect')[n].args, [c.best]);
      await until(async () => (await text(s, 'toast')).startsWith('Permintaan Connect'));
      await s.clock.runFor(3000); // the seal rests
    }
  });
});

test('provider choices keep the selection, label their gate and are plain text', async () => {
  const providers = [
    { id: 'a', label: '<i>Telkom</i>', saran: 'jakarta' },
    { id: 'b', label: 'Biznet', saran: 'utama' },
  ];
  let doc = statusDoc({ providers, gates: { utama: 'ok', jakarta: 'ok' } });
  await withPage({ hostOver: { 'server:status': () => statusAnswer(doc, { nextPollAt: 0 }) } }, async (s) => {
    await statusShown(s);
    const options = () => s.page.evaluate(() => [...document.querySelectorAll('#statusProvider option')].map((o) => [o.value, o.textContent]));
    assert.deepEqual(await options(), [['', 'Pilih provider'], ['a', '<i>Telkom</i> → Jakarta'], ['b', 'Biznet → Utama']]);
    await selectProvider(s, 'b');
    assert.equal(await text(s, 'providerAdvice'), 'Saran Biznet: Orvanel');
    // A provider whose gate is not configured falls back to the first "ok" gate.
    doc = statusDoc({ ts: T0S + 1, providers: [{ id: 'b', label: 'Biznet', saran: 'utama' }], gates: { utama: 'bad', jakarta: 'ok' } });
    await s.clock.runFor(1000);
    await until(async () => (await options()).length === 2, 'provider list rebuilt');
    assert.equal(await s.page.evaluate(() => document.getElementById('statusProvider').value), 'b');
    assert.equal(await text(s, 'providerAdvice'), 'Saran Biznet: Orvanel');
    assert.equal(await s.page.evaluate(() => document.querySelectorAll('#statusProvider i').length), 0);
  });
});

test('history: one sample per distinct "ts", at most 48, oldest left', async () => {
  let ts = T0S;
  let status = 'ok';
  await withPage(
    { hostOver: { 'server:status': () => statusAnswer(statusDoc({ ts, gates: { utama: status, jakarta: 'bad' } }), { nextPollAt: 0 }) } },
    async (s) => {
      await statusShown(s);
      // Same ts again: no new sample.
      await s.clock.runFor(1000);
      await until(() => s.callsTo('server:status').length >= 2);
      await statusShown(s);
      let got = await cards(s);
      assert.equal(got[0].bars.filter(([k]) => k !== 'empty').length, 1);
      assert.deepEqual(got[0].bars[46], ['empty', 'Belum ada data']);
      assert.match(got[0].bars[47][1], /^15 Des 2026.* · Normal$/);
      assert.deepEqual(got[1].bars[47][0], 'bad');

      // 50 more distinct documents; the strip keeps the newest 48.
      for (let i = 1; i <= 50; i++) {
        ts = T0S + i;
        status = i === 50 ? 'warn' : 'ok';
        const n = s.callsTo('server:status').length;
        await s.clock.runFor(1000);
        await until(() => s.callsTo('server:status').length > n, `poll ${i}`);
      }
      await statusShown(s);
      await s.page.evaluate(() => 0);
      got = await cards(s);
      assert.equal(got[0].bars.length, 48);
      assert.equal(got[0].bars.filter(([k]) => k === 'empty').length, 0);
      assert.deepEqual(got[0].bars.map(([k]) => k).slice(-2), ['good', 'slow']);
      assert.match(got[0].bars[47][1], / · Terganggu$/);
    },
  );
});

test('polling follows "nextPollAt" and waits a minute after a failed call', async () => {
  const doc = statusDoc();
  let answer = () => statusAnswer(doc, { nextPollAt: T0 + 30000 });
  await withPage({ hostOver: { 'server:status': () => answer() } }, async (s) => {
    await statusShown(s);
    const measure = () => s.page.evaluate(() => [document.getElementById('gateMeasureAll').textContent, document.getElementById('gateMeasureAll').disabled]);
    assert.deepEqual(await measure(), ['Perbarui dalam 30 dtk', true]);
    await s.clock.runFor(29000);
    assert.equal(s.callsTo('server:status').length, 1, 'never earlier than nextPollAt');
    assert.deepEqual(await measure(), ['Perbarui dalam 1 dtk', true]);
    // The next request fails as a call: toast, old data kept, retry in 60 s.
    answer = () => fail('Permintaan tidak dapat diproses');
    await s.clock.runFor(1000);
    await until(() => s.callsTo('server:status').length === 2);
    await untilText(s, 'toast', 'Permintaan tidak dapat diproses');
    await until(async () => (await measure())[0] === 'Perbarui dalam 60 dtk');
    assert.equal((await cards(s))[0].badge, 'Normal', 'previous data kept');
    // An answer with cached data and an error shows both.
    answer = () => statusAnswer(doc, { error: 'Endpoint status timeout', nextPollAt: T0 + 200000 });
    await s.clock.runFor(59000);
    assert.equal(s.callsTo('server:status').length, 2);
    await s.clock.runFor(1000);
    await until(() => s.callsTo('server:status').length === 3);
    await until(async () => (await cards(s))[0].note.endsWith(' · Pembaruan gagal, mencoba lagi otomatis.'));
    // The measure button asks at once when the wait is over, and only then.
    await s.clock.runFor(200000 - 91000 - 1000);
    const n = s.callsTo('server:status').length;
    await click(s, '#gateMeasureAll');
    assert.equal(s.callsTo('server:status').length, n);
  });
});

test('the seal: one connect for two clicks, busy look until 3 s after the answer', async () => {
  const answer = deferred();
  await withPage(
    {
      hostOver: { 'server:status': () => statusAnswer(statusDoc()), 'gate:connect': () => answer.promise },
      beforeGoto: (s) => s.page.addInitScript(() => {
        window.connected = 0;
        window.addEventListener('fivem-connected', () => window.connected++);
        window.boosts = [];
        Object.defineProperty(window, 'sceneBoost', { configurable: true, get: () => (v) => window.boosts.push(v), set: () => {} });
      }),
    },
    async (s) => {
      await statusShown(s);
      await click(s, '#seal');
      await click(s, '#seal');
      await until(() => s.callsTo('gate:connect').length === 1);
      const look = () => s.page.evaluate(() => [document.getElementById('seal').classList.contains('go'), document.getElementById('sealTxt').textContent]);
      assert.deepEqual(await look(), [true, '…']);
      await s.clock.runFor(10000); // the host takes its time
      assert.deepEqual(await look(), [true, '…']);
      answer.resolve(ok({ applied: true }));
      await untilText(s, 'toast', 'Permintaan Connect Orvanel dikirim ke FiveM.');
      const after = await s.page.evaluate(() => [window.connected, window.boosts, document.getElementById('flash').classList.contains('on')]);
      assert.deepEqual(after, [1, [1, 1.5], true]);
      await s.clock.runFor(700);
      assert.equal(await s.page.evaluate(() => document.getElementById('flash').classList.contains('on')), false);
      await s.clock.runFor(2299);
      assert.deepEqual(await look(), [true, '…']);
      await s.clock.runFor(1);
      assert.deepEqual(await look(), [false, 'MAIN']);
      assert.equal(s.callsTo('gate:connect').length, 1);
    },
  );
});

test('a gate card: one connect for a double click, and none from the seal meanwhile', async () => {
  const answer = deferred();
  await withPage(
    { hostOver: { 'server:status': () => statusAnswer(statusDoc()), 'gate:connect': () => answer.promise } },
    async (s) => {
      await statusShown(s);
      const card = '#gates .gate-connect';
      await s.page.evaluate((q) => {
        const b = document.querySelector(q);
        b.dispatchEvent(new MouseEvent('click', { detail: 1, bubbles: true }));
        b.dispatchEvent(new MouseEvent('click', { detail: 2, bubbles: true }));
      }, card);
      await click(s, '#seal');
      await until(() => s.callsTo('gate:connect').length === 1);
      await s.clock.runFor(5000);
      assert.equal(s.callsTo('gate:connect').length, 1, 'the connect under way is the only one');
      answer.resolve(ok({ applied: true }));
      await untilText(s, 'toast', 'Permintaan Connect Orvanel dikirim ke FiveM.');
      // Once it answered, the card connects again.
      await click(s, card);
      await until(() => s.callsTo('gate:connect').length === 2);
    },
  );
});

test('a refused connect shows the host\'s message and nothing else', async () => {
  await withPage(
    {
      hostOver: { 'gate:connect': () => fail('Gerbang tidak dikenal') },
      beforeGoto: (s) => s.page.addInitScript(() => {
        window.connected = 0;
        window.addEventListener('fivem-connected', () => window.connected++);
      }),
    },
    async (s) => {
      await click(s, '[data-tab="gate"]');
      await click(s, '#gates .gate-card:nth-child(2) button');
      await untilText(s, 'toast', 'Gerbang tidak dikenal');
      assert.deepEqual(s.callsTo('gate:connect')[0].args, ['second']);
      const got = await s.page.evaluate(() => [window.connected, document.getElementById('flash').classList.contains('on'), document.getElementById('toast').classList.contains('err')]);
      assert.deepEqual(got, [0, false, true]);
      // The seal rests again 3 s after a failed connect too.
      await click(s, '#seal');
      await until(() => s.callsTo('gate:connect').length === 2);
      await s.clock.runFor(3000);
      assert.equal(await text(s, 'sealTxt'), 'MAIN');
    },
  );
});

test('Discord box: grouped counts, no invite, failure; loaded once per page', async () => {
  const cases = [
    [() => ok({ name: 'Orvanel <Senmire>', members: 1234567, online: 8910 }), 'Orvanel <Senmire>: 1.234.567 member · 8.910 online', null],
    [() => ok({ name: '', members: 999, online: 0 }), ': 999 member · 0 online', null],
    [() => ok(null), 'Info Discord tidak tersedia.', null],
    [() => fail('HTTP 404'), 'Info Discord tidak bisa dimuat.', 'HTTP 404'],
  ];
  let answer = null;
  await withPage({ hostOver: { 'discord:stats': () => answer() } }, async (s) => {
    assert.equal(s.callsTo('discord:stats').length, 0, 'not before the tab opens');
    for (const [i, [reply, want, toastText]] of cases.entries()) {
      answer = reply;
      await s.page.evaluate(() => window.ovkUI.unmarkLoaded('gate'));
      await click(s, '[data-tab="home"]');
      await click(s, '[data-tab="gate"]');
      await untilText(s, 'discordTxt', want);
      if (toastText) assert.equal(await text(s, 'toast'), toastText);
      await click(s, '[data-tab="home"]');
      await click(s, '[data-tab="gate"]');
      assert.equal(s.callsTo('discord:stats').length, i + 1, 'loaded once per opening mark');
      const shown = await s.page.evaluate(() => ['home', 'gate', 'cache', 'settings'].map((t) => [document.getElementById('tab-' + t).hidden, document.querySelector(`[data-tab="${t}"]`).classList.contains('on')]));
      assert.deepEqual(shown, [[true, false], [false, true], [true, false], [true, false]]);
    }
  });
});

test('shared helpers: formatters, toast timing, two-click confirmation, lazy loaders', async () => {
  await withPage({}, async (s) => {
    const fmt = await s.page.evaluate(() => {
      const u = window.ovkUI;
      return {
        bytes: [null, undefined, 0, 1023, 1024, 1536, 1048576 * 5.5, 1024 ** 4 * 3, 1024 ** 5 * 2].map(u.formatBytes),
        left: [null, 0.4, 59.4, 59.6, 90, 3599, 3600, 5400].map(u.formatTimeLeft),
        count: [0, 999, 1000, 1234567].map(u.formatCount),
        date: [u.formatDate(Date.UTC(2026, 0, 5, 1, 2, 3)), u.formatDate('2026-01-05T01:02:03Z'), u.formatDate(null)],
      };
    });
    assert.deepEqual(fmt.bytes, ['–', '–', '0 B', '1023 B', '1.00 KB', '1.50 KB', '5.50 MB', '3.00 TB', '2048.00 TB']);
    assert.deepEqual(fmt.left, ['–', '0 dtk', '59 dtk', '60 dtk', '2 mnt', '60 mnt', '1.0 jam', '1.5 jam']);
    assert.deepEqual(fmt.count, ['0', '999', '1.000', '1.234.567']);
    assert.match(fmt.date[0], /^05 Jan 2026[ ,]+08[.:]02[.:]03$/);
    assert.equal(fmt.date[1], fmt.date[0]);
    assert.equal(fmt.date[2], '–');

    // Toast: 4 s after the last one.
    const on = () => s.page.evaluate(() => document.getElementById('toast').classList.contains('on'));
    await s.page.evaluate(() => window.ovkUI.toast('satu'));
    await s.clock.runFor(3000);
    await s.page.evaluate(() => window.ovkUI.toast('dua', true));
    await s.clock.runFor(3999);
    assert.equal(await on(), true);
    assert.equal(await text(s, 'toast'), 'dua');
    await s.clock.runFor(1);
    assert.equal(await on(), false);

    // Two clicks within 3 s run the action once; a lone click disarms.
    await s.page.evaluate(() => {
      const b = document.createElement('button');
      b.id = 'danger';
      b.textContent = 'Hapus cache';
      document.body.append(b);
      window.ran = 0;
      window.ovkUI.confirmTwice(b, () => window.ran++);
    });
    const state = () => s.page.evaluate(() => [document.getElementById('danger').textContent, window.ran]);
    await click(s, '#danger');
    assert.deepEqual(await state(), ['Yakin? Klik lagi', 0]);
    await s.clock.runFor(3000);
    assert.deepEqual(await state(), ['Hapus cache', 0]);
    await click(s, '#danger');
    await s.clock.runFor(2999);
    await click(s, '#danger');
    assert.deepEqual(await state(), ['Hapus cache', 1]);
    await s.clock.runFor(5000);
    assert.deepEqual(await state(), ['Hapus cache', 1]);

    // Loaders run once per page life unless unmarked; "settings" opens "fivem".
    await s.page.evaluate(() => {
      window.loads = [];
      window.ovkUI.setLoader('cache', () => window.loads.push('cache'));
      window.ovkUI.setLoader('sub-fivem', () => window.loads.push('fivem'));
      window.ovkUI.setLoader('sub-crash', () => window.loads.push('crash'));
    });
    for (const sel of ['[data-tab="cache"]', '[data-tab="cache"]', '[data-tab="settings"]', '[data-sub="crash"]', '[data-sub="crash"]']) await click(s, sel);
    await s.page.evaluate(() => window.ovkUI.unmarkLoaded('cache', 'sub-crash'));
    for (const sel of ['[data-tab="cache"]', '[data-tab="settings"]', '[data-sub="crash"]']) await click(s, sel);
    assert.deepEqual(await s.page.evaluate(() => window.loads), ['cache', 'fivem', 'crash', 'cache', 'crash']);
    const subs = await s.page.evaluate(() => ['fivem', 'gta', 'crash', 'clean'].map((n) => document.getElementById('sub-' + n).hidden));
    assert.deepEqual(subs, [true, true, false, true]);
  });
});

test('call wrapper: refusal and undeliverable call both toast and stop the flow', async () => {
  await withPage(
    {
      hostOver: {
        'cache:info': () => fail('Folder cache tidak valid'),
        'cache:start': () => {
          throw new Error('shell gone');
        },
        'cache:pause': () => ok({ x: 1 }),
      },
    },
    async (s) => {
      const run = (m) =>
        s.page.evaluate(async (method) => {
          const u = window.ovkUI;
          const after = [];
          await u.safe(async () => {
            after.push(await u.call(window.ovk[method]()));
            after.push('went on');
          })();
          const t = document.getElementById('toast');
          return [after, t.textContent, t.classList.contains('on'), t.classList.contains('err')];
        }, m);
      assert.deepEqual(await run('cachePause'), [[{ x: 1 }, 'went on'], '', false, false]);
      assert.deepEqual(await run('cacheInfo'), [[], 'Folder cache tidak valid', true, true]);
      assert.deepEqual(await run('cacheStart'), [[], 'Permintaan tidak dapat diproses', true, true]);
    },
  );
});
