// FiveM and GTA 5 settings sub-panels against a scripted host.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { ok, fail, deferred, browserForFile } from './lib/harness.mjs';
import { config } from './home-fixtures.mjs';
import { openPanels, closeClean, text, texts, click, until, untilText, untilToast, settle } from './panels-fixtures.mjs';

let browser, site;
browserForFile((b, s) => ([browser, site] = [b, s]));

const NO_FOLDER = 'Tidak ditemukan. Klik "Ganti folder" dan pilih folder FiveM.app.';
const TAIL = '. Klik tombol lalu tekan tombol penggantinya. FiveM harus ditutup.';

function bindList(n) {
  return Array.from({ length: n }, (_, i) => ({
    resource: i % 2 ? 'radio' : 'hud',
    command: `cmd${i}`,
    input: i % 3 === 0 ? 'KEYBOARD' : i % 3 === 1 ? 'MOUSE_BUTTON' : 'PAD_DIGITALBUTTON',
    key: i % 3 === 0 ? 'F5' : i % 3 === 1 ? 'MOUSE_LEFT' : 'RDOWN_INDEX',
  }));
}

function fivemHost(over = {}) {
  return {
    'fivem:info': () => ok({ path: '/games/FiveM.app', running: false }),
    'fivem:settings': () => ok({ nickname: 'Budi', alwaysNickname: true, globalBinds: [], inputs: [] }),
    'fivem:rbinds': () => ok(bindList(3)),
    ...over,
  };
}

async function openFivem(s) {
  await click(s, '[data-tab="settings"]');
  await until(() => s.callsTo('fivem:rbinds').length > 0, 'bindings asked');
  await until(async () => (await text(s, '#rbInfo')).endsWith(TAIL) || (await text(s, '#rbInfo')).startsWith('Belum'), 'bindings shown');
}

test('configuration source line', async () => {
  const at = Date.UTC(2026, 11, 15, 1, 2, 3);
  const cases = [
    [{ source: 'web', at, skipped: ['gates', 'news'] }, /^Konfigurasi diambil dari web · .*2026.* · diabaikan karena tidak valid: gates, news\. Tutup dan buka launcher untuk memuat ulang\.$/],
    [{ source: 'cache', at: null, skipped: [] }, /^Konfigurasi dari salinan terakhir \(web tidak bisa dihubungi\)\. Tutup dan buka launcher untuk memuat ulang\.$/],
    [{ source: 'lokal', skipped: null }, /^Konfigurasi dari file bawaan launcher\. Tutup dan buka launcher untuk memuat ulang\.$/],
  ];
  for (const [c, re] of cases) {
    const s = await openPanels(browser, site, { config: () => ok(config({ config: c })) });
    try {
      assert.match(await text(s, '#cfgSrc'), re);
    } finally {
      await closeClean(s);
    }
  }
});

test('folder, pick and the reload of the panels that depend on it', async () => {
  let pick = ok('/games/Other/FiveM.app');
  const s = await openPanels(browser, site, {
    ...fivemHost({ 'fivem:info': () => ok({ path: null, running: false }), 'fivem:pick': () => pick }),
    'crash:list': () => ok([]),
    'clean:sizes': () => ok({ fivem: 1, server: 2 }),
    'cache:info': () => fail('Belum ada paket.'),
  });
  try {
    await openFivem(s);
    await untilText(s, '#fPath', NO_FOLDER);
    // Open the dependants once so that they are marked loaded.
    await click(s, '[data-sub="crash"]');
    await click(s, '[data-sub="clean"]');
    await click(s, '[data-tab="cache"]');
    await until(() => s.callsTo('cache:info').length === 1 && s.callsTo('clean:sizes').length === 1 && s.callsTo('crash:list').length === 1);
    await click(s, '[data-tab="settings"]');
    await click(s, '[data-sub="fivem"]');
    await click(s, '#fPick');
    await untilText(s, '#fPath', '/games/Other/FiveM.app');
    await click(s, '[data-sub="crash"]');
    await click(s, '[data-sub="clean"]');
    await click(s, '[data-tab="cache"]');
    await until(() => s.callsTo('cache:info').length === 2 && s.callsTo('clean:sizes').length === 2 && s.callsTo('crash:list').length === 2, 'loaded again');

    pick = ok(null);
    await click(s, '[data-tab="settings"]');
    await click(s, '[data-sub="fivem"]');
    await click(s, '#fPick');
    await untilText(s, '#fPath', '–');
    pick = fail('Folder itu bukan FiveM.app yang aman (CitizenFX.ini tidak ditemukan atau menggunakan tautan).');
    await click(s, '#fPick');
    assert.equal(await untilToast(s, 'Folder itu bukan FiveM.app yang aman (CitizenFX.ini tidak ditemukan atau menggunakan tautan).'), true);
    assert.equal(await text(s, '#fPath'), '–');
  } finally {
    await closeClean(s);
  }
});

test('the Wine that will start FiveM, under the folder', async () => {
  const prefix = '/home/dewi/SteamLibrary/steamapps/compatdata/271590/pfx';
  const cases = [
    [
      { prefix, manager: 'Steam', name: 'GE-Proton9-2', program: '/home/dewi/.steam/steam/compatibilitytools.d/GE-Proton9-2/proton' },
      `FiveM dibuka dengan GE-Proton9-2 dari Steam: /home/dewi/.steam/steam/compatibilitytools.d/GE-Proton9-2/proton. Prefiks Wine: ${prefix}.`,
    ],
    [
      { prefix: '/home/dewi/.wine', manager: '', name: 'wine', program: '/usr/bin/wine' },
      'FiveM dibuka dengan Wine sistem: /usr/bin/wine. Prefiks Wine: /home/dewi/.wine.',
    ],
    [
      { prefix: '/home/dewi/.wine', manager: '', name: 'wine', program: '' },
      'FiveM dibuka dengan Wine sistem: wine (tidak ditemukan di PATH). Prefiks Wine: /home/dewi/.wine.',
    ],
    [
      { prefix, manager: 'WINE', name: '/opt/wine/bin/wine', program: '/opt/wine/bin/wine' },
      `FiveM dibuka dengan Wine dari variabel WINE: /opt/wine/bin/wine. Prefiks Wine: ${prefix}.`,
    ],
    [
      { prefix: '/b/FiveM', error: 'Wine untuk FiveM tidak ditemukan: Runner "caffe-9.7" yang dicatat Bottles untuk prefiks /b/FiveM tidak terpasang.' },
      'Wine untuk FiveM tidak ditemukan: Runner "caffe-9.7" yang dicatat Bottles untuk prefiks /b/FiveM tidak terpasang.',
    ],
    [{ prefix: '<b>x</b>', manager: '<i>M</i>', name: '<i>n</i>', program: '<p>' }, 'FiveM dibuka dengan <i>n</i> dari <i>M</i>: <p>. Prefiks Wine: <b>x</b>.'],
    [null, null],
  ];
  for (const [wine, shown] of cases) {
    const s = await openPanels(browser, site, fivemHost({ 'fivem:info': () => ok({ path: '/games/FiveM.app', running: false, wine }) }));
    try {
      await openFivem(s);
      await untilText(s, '#fPath', '/games/FiveM.app');
      if (shown === null) {
        assert.equal(await s.page.isHidden('#fWine'), true);
      } else {
        await untilText(s, '#fWine', shown);
        assert.equal(await s.page.isVisible('#fWine'), true);
        assert.equal(await s.page.evaluate(() => document.querySelector('#fWine').children.length), 0, 'inserted as text');
      }
    } finally {
      await closeClean(s);
    }
  }
});

test('nickname: loaded, saved trimmed, both toasts and a refusal', async () => {
  let answer = ok({ applied: true });
  const s = await openPanels(browser, site, fivemHost({ 'fivem:setNickname': () => answer }));
  try {
    await openFivem(s);
    await until(async () => (await s.page.inputValue('#nick')) === 'Budi');
    assert.equal(await s.page.isChecked('#nickAlways'), true);
    const cases = [
      [ok({ applied: true }), '  Sari  ', false, 'Nickname disimpan ke FiveM.', false],
      [ok({ applied: false }), 'Sari', true, 'Nickname disimpan. Dipasang ke FiveM setelah FiveM ditutup.', false],
      [fail('Nickname 1-32 karakter, tanpa tanda kutip atau baris baru.'), 'a"b', true, 'Nickname 1-32 karakter, tanpa tanda kutip atau baris baru.', true],
    ];
    for (const [a, typed, always, toastText, isError] of cases) {
      answer = a;
      await s.page.fill('#nick', typed);
      await s.page.setChecked('#nickAlways', always);
      await click(s, '#nickSave');
      assert.equal(await untilToast(s, toastText), isError);
      assert.deepEqual(s.callsTo('fivem:setNickname').at(-1).args, [typed.trim(), always]);
      await s.page.evaluate(() => (document.getElementById('toast').textContent = ''));
    }
  } finally {
    await closeClean(s);
  }
});

test('binding table: rows, search, the 200-row cap and the info line', async () => {
  const s = await openPanels(browser, site, fivemHost({ 'fivem:rbinds': () => ok(bindList(250)) }));
  try {
    await openFivem(s);
    const rowCount = () => s.page.evaluate(() => document.querySelectorAll('#rbinds tr').length);
    const search = async (q) => {
      await s.page.fill('#rbSearch', q);
      await settle(s);
    };
    const cases = [
      ['', 200, '250 dari 250 keybind (ditampilkan 200 pertama, persempit pencarian)' + TAIL],
      ['  HUD ', 125, '125 dari 250 keybind' + TAIL],
      ['cmd1', 111, '111 dari 250 keybind' + TAIL],
      ['radio cmd7 mouse_left', 1, '1 dari 250 keybind' + TAIL],
      ['f5', 84, '84 dari 250 keybind' + TAIL],
      ['tidak ada', 0, '0 dari 250 keybind' + TAIL],
    ];
    for (const [q, rows, info] of cases) {
      await search(q);
      assert.equal(await rowCount(), rows, q);
      assert.equal(await text(s, '#rbInfo'), info, q);
    }
    await search('cmd1');
    const first = await s.page.evaluate(() => {
      const tr = document.querySelector('#rbinds tr');
      const b = tr.querySelector('button');
      return [[...tr.children].slice(0, 3).map((td) => td.textContent), b.textContent, b.title, b.getAttribute('aria-label')];
    });
    assert.deepEqual(first, [['radio', 'cmd1', 'Mouse'], '🖱 Klik kiri', 'Ganti tombol untuk cmd1', 'Mouse Klik kiri. Klik untuk mengganti.']);

    s.setHandler('fivem:rbinds', () => ok([]));
    await click(s, '#rbReload');
    await untilText(s, '#rbInfo', 'Belum ada keybind FiveM tersimpan untuk daftar ini. Masuk server lalu tutup FiveM dan muat ulang.');
    assert.equal(await rowCount(), 0);
  } finally {
    await closeClean(s);
  }
});

test('a double click on key buttons opens one capture dialog', async () => {
  let held = null;
  const s = await openPanels(
    browser,
    site,
    fivemHost({
      'fivem:info': () => (held ? held.promise : ok({ path: '/games/FiveM.app', running: false })),
    }),
  );
  try {
    await openFivem(s);
    // The check whether FiveM runs takes a moment: both clicks land before it answers.
    held = deferred();
    const asked = s.callsTo('fivem:info').length;
    await s.page.dblclick('#rbinds tr:first-child button');
    await s.page.click('#rbinds tr:nth-child(2) button');
    held.resolve(ok({ path: '/games/FiveM.app', running: false }));
    await until(() => s.page.evaluate(() => !!document.querySelector('dialog.capture[open]')), 'dialog');
    await settle(s);
    assert.equal(await s.page.evaluate(() => document.querySelectorAll('dialog').length), 1);
    assert.equal(s.callsTo('fivem:info').length, asked + 1);
    held = null;
    await s.page.keyboard.press('Escape');
    await until(() => s.page.evaluate(() => document.querySelectorAll('dialog').length === 0), 'dialog closed');
    // Closed, a key button opens it again.
    await s.page.click('#rbinds tr:first-child button');
    await until(() => s.page.evaluate(() => !!document.querySelector('dialog.capture[open]')), 'dialog again');
    await s.page.keyboard.press('Escape');
  } finally {
    await closeClean(s);
  }
});

test('changing a key: FiveM running, cancel, same key, refusal, success', async () => {
  let running = false;
  let setAnswer = ok(null);
  const binds = [
    { resource: 'hud', command: 'toggle<b>', input: 'KEYBOARD', key: 'F5', extra: 1 },
    { resource: 'radio', command: 'talk', input: 'MOUSE_BUTTON', key: 'MOUSE_LEFT' },
  ];
  const s = await openPanels(
    browser,
    site,
    fivemHost({
      'fivem:info': () => ok({ path: '/games/FiveM.app', running }),
      'fivem:rbinds': () => ok(binds),
      'fivem:setRbind': () => setAnswer,
    }),
  );
  try {
    await openFivem(s);
    const keyButton = '#rbinds tr:first-child button';
    const dialogOpen = () => s.page.evaluate(() => !!document.querySelector('dialog.capture[open]'));

    running = true;
    await s.page.click(keyButton);
    assert.equal(await untilToast(s, 'Tutup FiveM dulu sebelum mengganti tombol.'), true);
    assert.equal(await dialogOpen(), false);
    running = false;

    // Escape and the same key change nothing.
    for (const key of ['Escape', 'F5']) {
      await s.page.click(keyButton);
      await until(dialogOpen, 'dialog');
      await s.page.keyboard.press(key);
      await until(async () => !(await dialogOpen()));
    }
    await settle(s);
    assert.equal(s.callsTo('fivem:setRbind').length, 0);

    setAnswer = fail('Tutup FiveM dulu, lalu coba lagi.');
    await s.page.click(keyButton);
    await until(dialogOpen, 'dialog');
    await s.page.keyboard.press('KeyG');
    assert.equal(await untilToast(s, 'Tutup FiveM dulu, lalu coba lagi.'), true);
    assert.equal(await text(s, keyButton), '⌨ F5', 'old key stays');
    assert.equal(await s.page.isDisabled(keyButton), false);

    setAnswer = ok(null);
    await s.page.click(keyButton);
    await until(dialogOpen, 'dialog');
    await s.page.keyboard.press('BracketLeft');
    assert.equal(await untilToast(s, 'toggle<b> sekarang memakai [.'), false);
    assert.equal(await text(s, keyButton), '⌨ [');
    assert.deepEqual(s.callsTo('fivem:setRbind').at(-1).args, [binds[0], 'OEM_4'], 'the whole binding as listed');
    assert.equal(await s.page.isDisabled(keyButton), false);
    // The table was drawn anew; the keyboard is back on the changed key.
    assert.equal(await s.page.evaluate((q) => document.activeElement === document.querySelector(q), keyButton), true, 'focus on the changed key');

    // Space ends the dialog; its release on the focused key button does not
    // open the dialog again.
    const asked = s.callsTo('fivem:info').length;
    await s.page.click(keyButton);
    await until(dialogOpen, 'dialog');
    await s.page.keyboard.press('Space');
    assert.equal(await untilToast(s, 'toggle<b> sekarang memakai Spasi.'), false);
    await settle(s);
    assert.equal(await dialogOpen(), false);
    assert.equal(s.callsTo('fivem:info').length, asked + 1);
  } finally {
    await closeClean(s);
  }
});

const GRAPHICS = [
  { key: 'Tessellation', value: '2', type: 'number' },
  { key: 'FXAA', value: 'true', type: 'bool' },
  { key: 'MSAA', value: '0', type: 'number' },
  { key: 'ShadowSoftShadows', value: 'false', type: 'bool' },
];

function gtaHost(over = {}) {
  const clip = { text: '' };
  return {
    clip,
    host: {
      'gta:read': () => ok({ gpu: 'NVIDIA GeForce RTX 3060', values: GRAPHICS }),
      'gta:save': () => ok(null),
      'clipboard:write': ([t]) => {
        clip.text = t;
        return ok(null);
      },
      'clipboard:read': () => ok(clip.text),
      ...over,
    },
  };
}

async function openGta(s) {
  await click(s, '[data-tab="settings"]');
  await click(s, '[data-sub="gta"]');
  await until(async () => (await s.page.evaluate(() => document.querySelectorAll('#gtaFields .gta-field').length)) === 4, 'fields');
}

const fields = (s) =>
  s.page.evaluate(() =>
    [...document.querySelectorAll('#gtaFields .gta-field')].map((f) => {
      const i = f.querySelector('input');
      return [f.querySelector('.gta-name').textContent, i.type === 'checkbox' ? i.checked : i.value, f.classList.contains('changed')];
    }),
  );

test('graphics: fields by type, changed marks, save of changed values only', async () => {
  const { host } = gtaHost();
  const s = await openPanels(browser, site, host);
  try {
    await openGta(s);
    assert.equal(await text(s, '#gpu'), 'NVIDIA GeForce RTX 3060');
    assert.deepEqual(await fields(s), [
      ['Tessellation', '2', false],
      ['FXAA', true, false],
      ['MSAA', '0', false],
      ['ShadowSoftShadows', false, false],
    ]);
    await click(s, '#gtaSave');
    assert.equal(await untilToast(s, 'Tidak ada perubahan.'), false);
    assert.equal(s.callsTo('gta:save').length, 0);

    await s.page.fill('#gtaFields .gta-field:nth-child(1) input', ' 3 ');
    await s.page.click('#gtaFields .gta-field:nth-child(2) input');
    await s.page.fill('#gtaFields .gta-field:nth-child(3) input', ' 0 '); // same value once trimmed
    assert.deepEqual(
      (await fields(s)).map((f) => f[2]),
      [true, true, false, false],
    );
    await click(s, '#gtaSave');
    assert.equal(await untilToast(s, '2 pengaturan grafis disimpan.'), false);
    assert.deepEqual(s.callsTo('gta:save')[0].args, [{ Tessellation: '3', FXAA: 'false' }]);
    await until(() => s.callsTo('gta:read').length === 2, 'read again');

    s.setHandler('gta:read', () => ok({ gpu: '', values: [] }));
    await click(s, '#gtaReload');
    await untilText(s, '#gpu', 'GPU tidak terdeteksi');
  } finally {
    await closeClean(s);
  }
});

test('share code: round trip, foreign names, non-strings, invalid codes', async () => {
  const { host, clip } = gtaHost();
  const s = await openPanels(browser, site, host);
  try {
    await openGta(s);
    await click(s, '#gtaCopy');
    assert.equal(await untilToast(s, 'Kode grafis disalin. Bagikan ke pemain lain.'), false);
    assert.ok(clip.text.startsWith('OVKGFX1:'));
    assert.equal(
      Buffer.from(clip.text.slice(8), 'base64').toString('utf8'),
      '{"Tessellation":"2","FXAA":"true","MSAA":"0","ShadowSoftShadows":"false"}',
    );
    const before = await fields(s);
    clip.text = `  ${clip.text}\n`;
    await click(s, '#gtaPaste');
    assert.equal(await untilToast(s, '4 pengaturan ditempel. Klik Simpan untuk memasangnya.'), false);
    assert.deepEqual(await fields(s), before, 'same machine: nothing changes');

    const code = (obj) => 'OVKGFX1:' + Buffer.from(JSON.stringify(obj), 'utf8').toString('base64');
    const good = [
      [code({ Tessellation: '1', Unknown: '5', MSAA: 4, FXAA: null }), 1, ['Tessellation', '1', true]],
      [code({ Tessellation: 'ü✓' }), 1, ['Tessellation', 'ü✓', true]],
      [code({}), 0, ['Tessellation', 'ü✓', true]],
    ];
    for (const [text, count, firstField] of good) {
      clip.text = text;
      await s.page.evaluate(() => (document.getElementById('toast').textContent = ''));
      await click(s, '#gtaPaste');
      assert.equal(await untilToast(s, `${count} pengaturan ditempel. Klik Simpan untuk memasangnya.`), false, text);
      assert.deepEqual((await fields(s))[0], firstField);
    }

    const bad = [
      'OVKGFX2:' + Buffer.from('{}').toString('base64'),
      'OVKGFX1:not base64!',
      'OVKGFX1:e30', // unpadded
      'OVKGFX1:' + Buffer.from('{"a":').toString('base64'),
      'OVKGFX1:' + Buffer.from([0xff, 0xfe, 0x7b, 0x7d]).toString('base64'),
      'OVKGFX1:' + Buffer.from('["Tessellation"]').toString('base64'),
      '',
    ];
    const shown = await fields(s);
    for (const text of bad) {
      clip.text = text;
      await s.page.evaluate(() => (document.getElementById('toast').textContent = ''));
      await click(s, '#gtaPaste');
      assert.equal(await untilToast(s, 'Isi clipboard bukan kode grafis OVK.'), true, text);
      assert.deepEqual(await fields(s), shown, text);
    }
    assert.equal(s.callsTo('gta:save').length, 0, 'nothing written until saved');
  } finally {
    await closeClean(s);
  }
});
