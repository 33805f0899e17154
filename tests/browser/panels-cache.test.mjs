// Cache tab, crash list and cache cleaning against a scripted host.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { ok, fail, browserForFile } from './lib/harness.mjs';
import { withPanels, openPanels, closeClean, text, texts, click, until, untilText, untilToast, settle, MB } from './panels-fixtures.mjs';

let browser, site;
browserForFile((b, s) => ([browser, site] = [b, s]));

const INFO = {
  size: 200 * MB,
  updated: '2026-12-01T10:00:00Z',
  version: 'v7',
  have: 0,
  status: 'idle',
  installedVersion: 'v6',
  dir: '/data/cache',
  target: '/games/FiveM.app/data/server-cache',
};

const cacheHost = (info = INFO) => ({
  'cache:info': () => ok({ ...info }),
  'cache:start': () => ok(null),
  'cache:pause': () => ok(null),
  'cache:install': () => ok(null),
});

const progressView = (s) =>
  s.page.evaluate(() => {
    const t = (id) => document.getElementById(id).textContent;
    const d = (id) => document.getElementById(id).disabled;
    return {
      status: t('cStatus'),
      pct: t('cPct'),
      bar: document.getElementById('cBar').style.width,
      have: t('cHave'),
      speed: t('cSpeed'),
      start: [t('cStart'), d('cStart')],
      pause: d('cPause'),
      install: d('cInstall'),
    };
  });

async function openCache(s) {
  await click(s, '[data-tab="cache"]');
  await until(() => s.callsTo('cache:info').length > 0, 'cache:info');
  await untilText(s, '#cSize', '200.00 MB');
}

test('cache information fills the panel', async () => {
  await withPanels(browser, site, cacheHost(), async (s) => {
    await openCache(s);
    assert.equal(await text(s, '#cInstalled'), 'Versi v6 (ada versi baru)');
    assert.equal(await text(s, '#cDir'), '/data/cache');
    assert.equal(await text(s, '#cTarget'), '/games/FiveM.app/data/server-cache');
    assert.match(await text(s, '#cUpdated'), /2026/);
    assert.deepEqual(await progressView(s), {
      status: 'Belum diunduh',
      pct: '0.0%',
      bar: '0%',
      have: '0 B / 200.00 MB',
      speed: '–',
      start: ['Mulai download', false],
      pause: true,
      install: true,
    });

    // Nothing installed, no update date, no FiveM folder.
    s.setHandler('cache:info', () => ok({ ...INFO, installedVersion: '', updated: '', target: null }));
    await click(s, '#cacheReload');
    await untilText(s, '#cInstalled', 'Belum pernah dipasang lewat launcher');
    assert.equal(await text(s, '#cUpdated'), 'v7');
    assert.equal(await text(s, '#cTarget'), 'Folder FiveM belum ditemukan');
  });
});

test('progress events: percentage, bytes, speed and buttons per status', async () => {
  await withPanels(browser, site, cacheHost(), async (s) => {
    await openCache(s);
    const cases = [
      [
        { status: 'downloading', have: 50 * MB, size: 200 * MB, speed: 2 * MB, eta: 75 },
        { status: 'Mengunduh', pct: '25.0%', bar: '25%', have: '50.00 MB / 200.00 MB', speed: '2.00 MB/s · 1 mnt', start: ['Mulai download', true], pause: false, install: true },
      ],
      [
        { status: 'paused', have: 60 * MB, size: 200 * MB },
        { status: 'Dijeda', pct: '30.0%', bar: '30%', have: '60.00 MB / 200.00 MB', speed: '–', start: ['Lanjutkan download', false], pause: true, install: true },
      ],
      [
        // No size in the event: the stored information's size is used.
        { status: 'done', have: 200 * MB },
        { status: 'Siap dipasang', pct: '100.0%', bar: '100%', have: '200.00 MB / 200.00 MB', speed: '–', start: ['Mulai download', true], pause: true, install: false },
      ],
      [
        { status: 'installing' },
        { status: 'Memasang…', pct: '100.0%', bar: '100%', have: '200.00 MB / 200.00 MB', speed: '–', start: ['Mulai download', true], pause: true, install: true },
      ],
      [
        { status: 'something-new', have: 300 * MB },
        { status: '–', pct: '100.0%', bar: '100%', have: '300.00 MB / 200.00 MB', speed: '–', start: ['Mulai download', false], pause: true, install: true },
      ],
    ];
    for (const [event, view] of cases) {
      await s.fire('cache:progress', event);
      assert.deepEqual(await progressView(s), view, JSON.stringify(event));
    }

    await s.fire('cache:progress', { status: 'installed' });
    assert.equal(await text(s, '#cInstalled'), 'Versi v7');
    assert.equal(await text(s, '#cStatus'), 'Terpasang');
  });
});

test('an error event shows its message every time and offers to continue', async () => {
  await withPanels(browser, site, cacheHost(), async (s) => {
    await openCache(s);
    await s.fire('cache:progress', { status: 'downloading', have: 10 * MB, size: 200 * MB, speed: MB, eta: 190 });
    await s.fire('cache:progress', { status: 'error', have: 10 * MB, size: 200 * MB, message: 'Koneksi terputus.' });
    assert.equal(await untilToast(s, 'Koneksi terputus.'), true);
    const v = await progressView(s);
    assert.deepEqual([v.status, v.start, v.pause, v.install], ['Gagal', ['Lanjutkan download', false], true, true]);
    // Same message again: shown again (the toast is written anew).
    await s.page.evaluate(() => (document.getElementById('toast').textContent = ''));
    await s.fire('cache:progress', { status: 'error', message: 'Koneksi terputus.' });
    assert.equal(await untilToast(s, 'Koneksi terputus.'), true);
  });
});

test('no cache package: the host message in the error box, actions disabled', async () => {
  await withPanels(browser, site, {
    'cache:info': () => fail('Komunitas belum menerbitkan paket cache.'),
  }, async (s) => {
    await click(s, '[data-tab="cache"]');
    await until(async () => !(await s.page.evaluate(() => document.getElementById('cacheErr').hidden)), 'error box');
    assert.equal(await text(s, '#cacheErr'), 'Komunitas belum menerbitkan paket cache.');
    const disabled = await s.page.evaluate(() => ['cStart', 'cPause', 'cInstall'].map((id) => document.getElementById(id).disabled));
    assert.deepEqual(disabled, [true, true, true]);
    assert.notEqual(await text(s, '#toast'), 'Komunitas belum menerbitkan paket cache.', 'not a toast');

    // Published later: reload hides the box.
    s.setHandler('cache:info', () => ok({ ...INFO }));
    await click(s, '#cacheReload');
    await untilText(s, '#cSize', '200.00 MB');
    assert.equal(await s.page.evaluate(() => document.getElementById('cacheErr').hidden), true);
  });
});

test('cache buttons call the host; refusals are error toasts', async () => {
  await withPanels(browser, site, {
    ...cacheHost(),
    'cache:openFolder': () => fail('Folder tidak bisa dibuka.'),
    'cache:pickFolder': () => ok('/data/other'),
  }, async (s) => {
    await openCache(s);
    await click(s, '#cStart');
    await untilText(s, '#cStatus', 'Mengunduh');
    assert.equal(s.callsTo('cache:start').length, 1);
    await s.fire('cache:progress', { status: 'done', have: 200 * MB, size: 200 * MB });
    await click(s, '#cInstall');
    assert.equal(await untilToast(s, 'Cache server terpasang.'), false);
    await click(s, '#cOpen');
    assert.equal(await untilToast(s, 'Folder tidak bisa dibuka.'), true);
    const before = s.callsTo('cache:info').length;
    s.setHandler('cache:info', () => ok({ ...INFO, dir: '/data/other' }));
    await click(s, '#cDirPick');
    await until(() => s.callsTo('cache:info').length > before, 'reload after pick');
    await untilText(s, '#cDir', '/data/other');
  });
});

test('a download that ends before the start answer arrives keeps its final state', async () => {
  const cases = [
    { event: { status: 'error', have: 0, size: 200 * MB, message: 'lookup gagal.' }, status: 'Gagal', start: ['Lanjutkan download', false] },
    { event: { status: 'done', have: 200 * MB, size: 200 * MB }, status: 'Siap dipasang', start: ['Mulai download', true] },
  ];
  for (const c of cases) {
    const s = await openPanels(browser, site, cacheHost());
    try {
      await openCache(s);
      s.setHandler('cache:start', async () => {
        await s.fire('cache:progress', c.event);
        return ok(null);
      });
      await click(s, '#cStart');
      await until(() => s.callsTo('cache:start').length === 1, 'cache:start');
      await settle(s);
      const v = await progressView(s);
      assert.deepEqual([v.status, v.start, v.pause], [c.status, c.start, true], c.event.status);
    } finally {
      await closeClean(s);
    }
  }
});

const CRASHES = [
  { name: 'CitizenFX_<b>x</b>.dmp', signature: '<img src=x onerror=alert(1)> EXCEPTION_ACCESS_VIOLATION di GTA5.exe+0x1234', time: Date.UTC(2026, 11, 14, 3, 4, 5) },
  { name: 'older.dmp', signature: 'EXCEPTION_BREAKPOINT', time: Date.UTC(2026, 10, 1, 0, 0, 0) },
];

test('crash list: loading row, rows as text, explorer, copy and ZIP', async () => {
  let zipAnswer = ok('/home/p/crash.zip');
  await withPanels(browser, site, {
    'crash:list': () => ok(CRASHES),
    'crash:reveal': () => ok(null),
    'crash:zip': () => zipAnswer,
    'clipboard:write': () => ok(null),
  }, async (s) => {
    await click(s, '[data-tab="settings"]');
    await click(s, '[data-sub="crash"]');
    await until(async () => (await texts(s, '#crashes tr')).length === 2 && (await text(s, '#crashes td')) !== 'Membaca crash…', 'crash rows');
    const rows = await s.page.evaluate(() =>
      [...document.querySelectorAll('#crashes tr')].map((tr) => [...tr.children].map((td) => [td.className, td.textContent])),
    );
    assert.equal(rows[0][0][1], CRASHES[0].signature, 'signature as text');
    assert.equal(await s.page.evaluate(() => document.querySelectorAll('#crashes img').length), 0);
    assert.equal(rows[0][1][0], 'nowrap');
    assert.match(rows[0][1][1], /2026/);
    assert.equal(rows[0][2][1], 'ExplorerCopyBuat ZIP');

    await click(s, '#crashes tr:first-child button:nth-child(1)');
    await until(() => s.callsTo('crash:reveal').length === 1);
    assert.deepEqual(s.callsTo('crash:reveal')[0].args, [CRASHES[0].name]);

    await click(s, '#crashes tr:first-child button:nth-child(2)');
    assert.equal(await untilToast(s, 'Info crash disalin.'), false);
    assert.deepEqual(s.callsTo('clipboard:write')[0].args, [`${CRASHES[0].signature}\n${rows[0][1][1]}\n${CRASHES[0].name}`]);

    await click(s, '#crashes tr:first-child button:nth-child(3)');
    assert.equal(await untilToast(s, 'ZIP crash dibuat.'), false);
    assert.deepEqual(s.callsTo('crash:zip')[0].args, [CRASHES[0].name]);

    // Cancelled save dialog: no toast.
    zipAnswer = ok(null);
    await s.page.evaluate(() => (document.getElementById('toast').textContent = ''));
    await click(s, '#crashes tr:nth-child(2) button:nth-child(3)');
    await until(() => s.callsTo('crash:zip').length === 2);
    await settle(s);
    assert.equal(await text(s, '#toast'), '');

    // Empty list, then a refusal that leaves the loading row.
    s.setHandler('crash:list', () => ok([]));
    await click(s, '#crashReload');
    await untilText(s, '#crashes', 'Tidak ada crash. Mantap.');
    assert.equal(await s.page.evaluate(() => document.querySelector('#crashes td').colSpan), 3);
    s.setHandler('crash:list', () => fail('Folder FiveM tidak ditemukan.'));
    await click(s, '#crashReload');
    assert.equal(await untilToast(s, 'Folder FiveM tidak ditemukan.'), true);
    assert.equal(await text(s, '#crashes'), 'Membaca crash…');
  });
});

async function openClean(s) {
  await click(s, '[data-tab="settings"]');
  await click(s, '[data-sub="clean"]');
  await untilText(s, '#szFivem', '3.00 MB');
}

test('cleaning: sizes, two clicks within 3 s, kinds in page order', async () => {
  await withPanels(browser, site, {
    'clean:sizes': () => ok({ fivem: 3 * MB, server: 2048 }),
    'clean:run': () => ok({ fivem: 0, server: 0 }),
  }, async (s) => {
    await openClean(s);
    assert.equal(await text(s, '#szServer'), '2.00 KB');

    const table = [
      // [gap between the clicks in ms, whether the second click clears]
      [2999, true],
      [3001, false],
    ];
    for (const [gap, clears] of table) {
      const n = s.callsTo('clean:run').length;
      await s.page.evaluate(() => document.querySelectorAll('input.cleanKind').forEach((b) => (b.checked = true)));
      await click(s, '#cleanRun');
      assert.equal(await text(s, '#cleanRun'), 'Yakin? Klik lagi');
      assert.equal(s.callsTo('clean:run').length, n, 'first click clears nothing');
      await s.clock.runFor(gap);
      await click(s, '#cleanRun');
      if (clears) {
        assert.equal(await untilToast(s, 'Cache dihapus.'), false);
        assert.deepEqual(s.callsTo('clean:run')[n].args, [['fivem', 'server']]);
        assert.equal(await text(s, '#szFivem'), '0 B');
        assert.equal(await text(s, '#cleanRun'), 'Hapus cache');
      } else {
        assert.equal(await text(s, '#cleanRun'), 'Yakin? Klik lagi', 'asks again');
        await settle(s);
        assert.equal(s.callsTo('clean:run').length, n);
        await s.clock.runFor(3001);
        assert.equal(await text(s, '#cleanRun'), 'Hapus cache');
      }
    }

    // No box checked: nothing cleared, an error toast.
    await s.page.evaluate(() => document.querySelectorAll('input.cleanKind').forEach((b) => (b.checked = false)));
    const n = s.callsTo('clean:run').length;
    await click(s, '#cleanRun');
    await click(s, '#cleanRun');
    assert.equal(await untilToast(s, 'Pilih cache yang mau dihapus.'), true);
    await settle(s);
    assert.equal(s.callsTo('clean:run').length, n);

    // Only the second box: that kind alone. A refusal counts again.
    await s.page.evaluate(() => (document.querySelectorAll('input.cleanKind')[1].checked = true));
    s.setHandler('clean:run', () => fail('Tutup FiveM dulu, lalu coba lagi.'));
    const counted = s.callsTo('clean:sizes').length;
    await click(s, '#cleanRun');
    await click(s, '#cleanRun');
    assert.equal(await untilToast(s, 'Tutup FiveM dulu, lalu coba lagi.'), true);
    assert.deepEqual(s.callsTo('clean:run').at(-1).args, [['server']]);
    await until(() => s.callsTo('clean:sizes').length > counted, 'count again');
    await untilText(s, '#szFivem', '3.00 MB');
  });
});

test('sizes: a missing member and a refused count show –', async () => {
  await withPanels(browser, site, { 'clean:sizes': () => ok({ fivem: 3 * MB }) }, async (s) => {
    await openClean(s);
    assert.equal(await text(s, '#szServer'), '–');
    s.setHandler('clean:sizes', () => fail('Folder FiveM tidak ditemukan.'));
    await click(s, '#cleanCount');
    assert.equal(await untilToast(s, 'Folder FiveM tidak ditemukan.'), true);
    assert.deepEqual([await text(s, '#szFivem'), await text(s, '#szServer')], ['–', '–']);
  });
});
