// The page as it stands before any screen script touches it: element tree,
// fixed texts, hidden states, placement, look, motion and security policy.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { buildSettings, openPage, screenshotPixels, servePage, startBrowser, stubScripts } from './lib/harness.mjs';

let browser;
let site;
before(async () => {
  browser = await startBrowser();
  site = await servePage({
    replace: stubScripts(),
    routes: {
      '/probe-eval.js': {
        type: 'text/javascript',
        body: "try { eval('1'); window.__evalProbe = 'ran'; } catch { window.__evalProbe = 'blocked'; }",
      },
    },
  });
});
after(async () => {
  await browser?.close();
  await site?.close();
});

async function withPage(options, fn) {
  const s = await openPage(browser, site, options);
  try {
    return await fn(s.page, s);
  } finally {
    await s.close();
  }
}

// One page for a group of tests that only read it (or change disjoint parts):
// a page load is the slow step on a busy machine.
function sharedPage(options = {}) {
  const holder = {};
  before(async () => {
    holder.session = await openPage(browser, site, options);
  });
  after(async () => holder.session?.close());
  return (fn) => fn(holder.session.page, holder.session);
}

// id, text at load ('' = empty; null = not checked), extra attributes.
const ELEMENTS = [
  ['musicToggle', '♫ Musik: Nyala', { 'aria-label': 'Matikan musik', 'aria-pressed': 'true', tag: 'BUTTON' }],
  ['cv', '', { 'aria-hidden': 'true', tag: 'CANVAS' }],
  ['barVer', ''],
  ['btnMin', '–', { 'aria-label': 'Kecilkan', tag: 'BUTTON' }],
  ['btnClose', '✕', { 'aria-label': 'Tutup', tag: 'BUTTON' }],
  ['main', null, { 'aria-label': 'Layar utama' }],
  ['onlineChip', '…'],
  ['tab-home', null],
  ['news', ''],
  ['meta', 'Memeriksa server…'],
  ['seal', null, { 'aria-label': 'Main: connect lewat gerbang terbaik', tag: 'BUTTON' }],
  ['sealTxt', 'MAIN'],
  ['foot', ''],
  ['tab-gate', null],
  ['gateMeasureAll', 'Perbarui status', { tag: 'BUTTON' }],
  ['statusProvider', 'Pilih provider', { tag: 'SELECT' }],
  ['providerAdvice', ''],
  ['gates', ''],
  ['discordBox', 'Discord Memuat…'],
  ['discordTxt', 'Memuat…'],
  ['tab-cache', null],
  ['cacheReload', 'Muat ulang', { tag: 'BUTTON' }],
  ['cacheErr', ''],
  ['cacheKv', null],
  ['cSize', '–'],
  ['cUpdated', '–'],
  ['cInstalled', '–'],
  ['cDir', '–'],
  ['cDirPick', 'Ganti', { tag: 'BUTTON', class: 'link' }],
  ['cTarget', '–'],
  ['cStatus', null],
  ['cPct', '0%'],
  ['cHave', null],
  ['cSpeed', null],
  ['cBar', ''],
  ['cStart', 'Mulai download', { tag: 'BUTTON', class: 'primary' }],
  ['cPause', 'Jeda', { tag: 'BUTTON' }],
  ['cInstall', 'Pasang ke FiveM', { tag: 'BUTTON' }],
  ['cOpen', 'Buka folder', { tag: 'BUTTON' }],
  ['tab-settings', null],
  ['sub-fivem', null],
  ['fPath', '–'],
  ['fPick', 'Ganti folder', { tag: 'BUTTON' }],
  ['cfgSrc', ''],
  ['securityCheck', 'Periksa mod lokal', { tag: 'BUTTON' }],
  ['securityResult', 'Pemeriksaan opsional pada folder FiveM saja. Tidak mengunggah atau menghapus file.'],
  ['nick', '', { tag: 'INPUT', type: 'text', maxlength: '32', placeholder: 'Nama pemain FiveM' }],
  ['nickSave', 'Simpan', { tag: 'BUTTON', class: 'primary' }],
  ['nickAlways', '', { tag: 'INPUT', type: 'checkbox' }],
  ['rbSearch', '', { tag: 'INPUT', type: 'search', placeholder: 'Cari resource, perintah, atau tombol' }],
  ['rbReload', 'Muat ulang', { tag: 'BUTTON' }],
  ['rbinds', '', { tag: 'TBODY' }],
  ['rbInfo', ''],
  ['sub-gta', null],
  ['gpu', 'GPU: –'],
  ['gtaCopy', 'Salin kode', { tag: 'BUTTON' }],
  ['gtaPaste', 'Tempel kode', { tag: 'BUTTON' }],
  ['gtaReload', 'Muat ulang', { tag: 'BUTTON' }],
  ['gtaSave', 'Simpan', { tag: 'BUTTON', class: 'primary' }],
  ['gtaFields', ''],
  ['sub-crash', null],
  ['crashReload', 'Muat ulang', { tag: 'BUTTON' }],
  ['crashes', '', { tag: 'TBODY' }],
  ['sub-clean', null],
  ['szFivem', '–'],
  ['szServer', '–'],
  ['cleanRun', 'Hapus cache', { tag: 'BUTTON', class: 'danger' }],
  ['cleanCount', 'Hitung ulang', { tag: 'BUTTON' }],
  ['flash', ''],
  ['toast', '', { role: 'status', 'aria-live': 'polite' }],
  ['launcherMusic', '', { tag: 'AUDIO', src: 'assets/ambience.mp3', loop: '', preload: 'auto' }],
];

const HIDDEN_AT_LOAD = ['tab-gate', 'tab-cache', 'tab-settings', 'sub-gta', 'sub-crash', 'sub-clean', 'cacheErr'];
const SHOWN_AT_LOAD = ['tab-home', 'sub-fivem', 'main', 'meta', 'seal', 'musicToggle'];

// Texts that belong to no id: [selector inside which it must appear, text].
const FIXED_TEXTS = [
  ['.titlebar', 'Orvanel Launcher'],
  ['.brand', 'OVK'],
  ['#tab-home', 'Papan pengumuman'],
  ['#tab-home', 'Orvanel'],
  ['#tab-home', 'Senmire'],
  ['#tab-gate h2', 'Pilih gerbang'],
  [
    '#tab-gate',
    '🟢 Normal · 🟠 Terganggu · 🔴 Gangguan · ⬛ Tidak ada data. Sumber diperbarui tiap 1 menit; ping berasal dari monitor, bukan PC ini.',
  ],
  ['label[for="statusProvider"]', 'Provider internet'],
  ['#tab-gate h3', 'Cara pakai'],
  [
    '#tab-gate',
    'Pilih provider untuk melihat saran gerbang, lalu klik Connect. Data lebih dari 3 menit ditandai Data tertunda. Pemeriksaan status tidak menghubungi port server game.',
  ],
  ['#tab-cache h2', 'Download cache server'],
  [
    '#tab-cache',
    'Download aset server duluan supaya masuk pertama kali lebih cepat. Download bisa dijeda dan dilanjutkan kapan saja, termasuk setelah launcher ditutup. Tutup FiveM sebelum memasang.',
  ],
  ['#sub-fivem', 'Folder FiveM'],
  ['#sub-fivem', 'Keamanan'],
  ['#sub-fivem', 'Nickname'],
  ['#sub-fivem', 'Keybind FiveM'],
  ['label[for="nick"]', 'Nama pemain FiveM'],
  ['label[for="rbSearch"]', 'Cari keybind'],
  ['#sub-fivem label.check', 'Selalu pakai nama ini setiap connect dari launcher'],
  ['#sub-crash h3', 'FiveM crashes'],
  ['#sub-clean h3', 'Bersihkan cache FiveM'],
];

describe('document', () => {
  const onPage = sharedPage();
  test('language, character set, title and script order', async () => {
    await onPage(async (page) => {
      const doc = await page.evaluate(() => ({
        lang: document.documentElement.lang,
        charset: document.characterSet,
        title: document.title,
        scripts: [...document.scripts].map((s) => s.getAttribute('src')),
        tail: [...document.body.children].slice(-9).map((e) => e.tagName),
        inline: [...document.scripts].filter((s) => !s.src).length,
      }));
      assert.deepEqual(doc, {
        lang: 'id',
        charset: 'UTF-8',
        title: 'Orvanel Launcher',
        scripts: ['bridge.js', 'security.js', 'audio.js', 'scene.js', 'keybinds.js', 'home-status.js', 'app.js', 'panels-settings.js', 'panels-cache.js'],
        tail: Array(9).fill('SCRIPT'),
        inline: 0,
      });
    });
  });

  test('every id with its text, label and kind', async () => {
    await onPage(async (page) => {
      const seen = await page.evaluate((list) => {
        const out = {};
        for (const [id, , attrs = {}] of list) {
          const el = document.getElementById(id);
          if (!el) {
            out[id] = null;
            continue;
          }
          const got = { text: el.textContent.replace(/\s+/g, ' ').trim(), tag: el.tagName };
          for (const k of Object.keys(attrs)) {
            if (k === 'tag') continue;
            if (k === 'class') got.class = el.classList.contains(attrs.class) ? attrs.class : el.className;
            else got[k] = el.getAttribute(k);
          }
          if (el.tagName === 'SELECT') got.first = [el.options[0].value, el.options[0].text];
          out[id] = got;
        }
        out.duplicates = [...document.querySelectorAll('[id]')]
          .map((e) => e.id)
          .filter((id, i, all) => all.indexOf(id) !== i);
        return out;
      }, ELEMENTS);
      for (const [id, text, attrs = {}] of ELEMENTS) {
        assert.ok(seen[id], `#${id} exists`);
        if (text !== null) assert.equal(seen[id].text, text, `text of #${id}`);
        for (const [k, v] of Object.entries(attrs)) {
          assert.equal(k === 'tag' ? seen[id].tag : seen[id][k], v, `${k} of #${id}`);
        }
      }
      assert.deepEqual(seen.statusProvider.first, ['', 'Pilih provider']);
      assert.deepEqual(seen.duplicates, []);
    });
  });

  test('hidden states at load', async () => {
    await onPage(async (page) => {
      const state = await page.evaluate(
        (ids) => Object.fromEntries(ids.map((id) => [id, document.getElementById(id).hidden])),
        [...HIDDEN_AT_LOAD, ...SHOWN_AT_LOAD],
      );
      for (const id of HIDDEN_AT_LOAD) assert.equal(state[id], true, `#${id} hidden`);
      for (const id of SHOWN_AT_LOAD) assert.equal(state[id], false, `#${id} shown`);
      const shown = await page.evaluate(() =>
        [...document.querySelectorAll('[id^="tab-"], [id^="sub-"]')].map((e) => [e.id, getComputedStyle(e).display]),
      );
      for (const [id, display] of shown) {
        assert.equal(display === 'none', HIDDEN_AT_LOAD.includes(id), `#${id} display ${display}`);
      }
    });
  });

  test('fixed texts', async () => {
    await onPage(async (page) => {
      for (const [sel, text] of FIXED_TEXTS) {
        const found = await page.evaluate(
          ([s, t]) => [...document.querySelectorAll(s)].some((e) => e.textContent.replace(/\s+/g, ' ').includes(t)),
          [sel, text],
        );
        assert.ok(found, `${sel} shows "${text}"`);
      }
    });
  });

  test('navigation, sub-tabs, tables and cleaning choices', async () => {
    await onPage(async (page) => {
      const got = await page.evaluate(() => {
        const txt = (e) => e.textContent.trim();
        return {
          tabs: [...document.querySelectorAll('[data-tab]')].map((b) => [b.dataset.tab, txt(b), b.classList.contains('on')]),
          links: [...document.querySelectorAll('[data-link]')].map((b) => [b.dataset.link, txt(b), b.parentElement.tagName]),
          linkItems: new Set([...document.querySelectorAll('[data-link]')].map((b) => b.parentElement)).size,
          subs: [...document.querySelectorAll('[data-sub]')].map((b) => [b.dataset.sub, txt(b), b.classList.contains('on')]),
          rbHead: [...document.getElementById('rbinds').closest('table').querySelectorAll('th')].map(txt),
          crashHead: [...document.getElementById('crashes').closest('table').querySelectorAll('th')].map(txt),
          kv: [...document.querySelectorAll('#cacheKv dt')].map(txt),
          stats: [...document.querySelectorAll('#tab-cache .stat-k')].map(txt),
          clean: [...document.querySelectorAll('input.cleanKind')].map((c) => {
            const box = c.closest('label');
            return [c.value, c.checked, ...[...box.querySelectorAll('.check-text > *, .size')].map(txt)];
          }),
          runes: [...document.querySelectorAll('.seal-runes text')]
            .map((t) => t.textContent.replace(/\u00a0/g, '') || ' ')
            .join(''),
          runeTurns: [...document.querySelectorAll('.seal-runes text')].map((t) =>
            Number(/rotate\((-?[\d.]+)/.exec(t.getAttribute('transform'))[1]),
          ),
          chipDot: document.querySelector('#onlineChip .dot').className,
          metaDot: document.querySelector('#meta .dot').className,
          onlineChipText: txt(document.getElementById('onlineChip')),
        };
      });
      assert.deepEqual(got.tabs, [
        ['home', 'Beranda', true],
        ['gate', 'Gerbang', false],
        ['cache', 'Cache', false],
        ['settings', 'Pengaturan', false],
      ]);
      assert.deepEqual(got.links, [
        ['rules', 'Hukum negeri', 'LI'],
        ['store', 'Toko', 'LI'],
      ]);
      assert.equal(got.linkItems, 2);
      assert.deepEqual(got.subs, [
        ['fivem', 'FiveM', true],
        ['gta', 'GTA 5 settings', false],
        ['crash', 'FiveM crashes', false],
        ['clean', 'Bersihkan cache', false],
      ]);
      assert.deepEqual(got.rbHead, ['Resource', 'Perintah', 'Input', 'Tombol']);
      assert.deepEqual(got.crashHead, ['Crash', 'Tanggal / waktu', '']);
      assert.deepEqual(got.kv, ['Ukuran', 'Update terakhir', 'Terpasang', 'Simpan di', 'Tujuan pasang']);
      assert.deepEqual(got.stats, ['Status', 'Progress', 'Terunduh', 'Kecepatan · estimasi']);
      assert.deepEqual(got.clean, [
        ['fivem', true, 'Cache FiveM', 'Cache launcher dan browser FiveM. Aman dihapus, dibuat ulang saat FiveM dibuka.', '–'],
        [
          'server',
          false,
          'Aset server',
          'Aset semua server yang pernah kamu masuki. Kalau dihapus, akan didownload ulang dari server.',
          '–',
        ],
      ]);
      assert.equal(got.runes, 'ᚠᚢᚦᚨᚱᚲᚷᚹᚺᚾᛁᛃᛇᛈᛉᛊᛏᛒᛖᛗᛚᛜᛞᛟ ᚠᚢᚦᚨᚱᚲᚷᚹᚺᚾᛁᛃ');
      assert.deepEqual(got.runeTurns, [...got.runeTurns].sort((a, b) => a - b), 'runes run clockwise');
      assert.ok(got.runeTurns[0] >= -90 && got.runeTurns[0] < -80, `first rune at the left (${got.runeTurns[0]})`);
      assert.equal(got.chipDot, 'dot off');
      assert.equal(got.metaDot, 'dot off');
    });
  });
});

describe('placement', () => {
  const onPage = sharedPage({ reducedMotion: true });
  // [selector, x, y, width, height] in page pixels; null = not checked.
  const BOXES = [
    ['.window', 0, 0, 1280, 720],
    ['#cv', 0, 0, 1280, 720],
    ['.vignette', 0, 0, 1280, 720],
    ['.titlebar', 0, 0, 1280, 34],
    ['#btnMin', 1280 - 92, 0, 46, 34],
    ['#btnClose', 1280 - 46, 0, 46, 34],
    ['#musicToggle', 1280 - 20 - 34, 720 - 16 - 34, 34, 34],
    ['#main', 0, 0, 1280, 720],
    ['.board', 64, 128, 330, null],
    ['#seal', 1280 - 72 - 210, 720 - 56 - 210, 210, 210],
    ['.seal-core', 1280 - 72 - 210 + 44, 720 - 56 - 210 + 44, 122, 122],
    ['#flash', 0, 0, 1280, 720],
    ['.sigil', 64, null, 34, 34],
  ];
  test('fixed boxes', async () => {
    await onPage(async (page) => {
      for (const [sel, x, y, w, h] of BOXES) {
        const b = await page.locator(sel).first().boundingBox();
        assert.ok(b, `${sel} has a box`);
        const got = [x === null ? null : b.x, y === null ? null : b.y, w === null ? null : b.width, h === null ? null : b.height];
        assert.deepEqual(got.map((v) => (v === null ? null : Math.round(v))), [x, y, w, h], sel);
      }
      const edges = await page.evaluate(() => {
        const r = (s) => document.querySelector(s).getBoundingClientRect();
        return {
          navTop: Math.round(r('.nav').top),
          navLeft: Math.round(r('.nav').left),
          navRight: Math.round(r('.nav').right),
          heroLeft: Math.round(r('.hero').left),
          heroBottom: Math.round(r('.hero').bottom),
          footLeft: Math.round(r('#foot').left),
          footBottom: Math.round(r('#foot').bottom),
          boardMax: getComputedStyle(document.querySelector('.board')).maxHeight,
          boardScroll: getComputedStyle(document.querySelector('.board')).overflowY,
        };
      });
      assert.deepEqual(edges, {
        navTop: 52,
        navLeft: 64,
        navRight: 1280 - 64,
        heroLeft: 64,
        heroBottom: 720 - 96,
        footLeft: 64,
        footBottom: 720 - 34,
        boardMax: '280px',
        boardScroll: 'auto',
      });
    });
  });

  test('every panel has the same frame', async () => {
    await onPage(async (page) => {
      for (const id of ['tab-gate', 'tab-cache', 'tab-settings']) {
        await page.evaluate((i) => {
          for (const t of document.querySelectorAll('[id^="tab-"]')) t.hidden = t.id !== i;
        }, id);
        const b = await page.locator('#' + id).boundingBox();
        assert.deepEqual([b.x, b.y, b.width, b.height], [64, 100, 1152, 556], id);
        const st = await page.evaluate((i) => {
          const cs = getComputedStyle(document.getElementById(i));
          return [cs.overflowY, cs.userSelect, cs.paddingTop, cs.paddingLeft, cs.fontSize];
        }, id);
        assert.deepEqual(st, ['auto', 'text', '20px', '26px', '14px'], id);
      }
    });
  });

  test('the toast is centred 44 px from the top once shown and above everything', async () => {
    await onPage(async (page) => {
      await page.evaluate(() => {
        const t = document.getElementById('toast');
        t.textContent = 'Cache dihapus.';
        t.classList.add('on');
      });
      const b = await page.locator('#toast').boundingBox();
      assert.equal(Math.round(b.y), 44);
      assert.ok(Math.abs(b.x + b.width / 2 - 640) <= 1, `centre ${b.x + b.width / 2}`);
      const z = await page.evaluate(() =>
        ['toast', 'musicToggle', 'main'].map((id) => Number(getComputedStyle(document.getElementById(id)).zIndex)),
      );
      assert.ok(z[0] > z[1] && z[1] > z[2], `z ${z}`);
    });
  });
});

describe('look', () => {
  const onPage = sharedPage();
  test('palette, colour scheme and font stacks', async () => {
    await onPage(async (page) => {
      const vars = await page.evaluate(() => {
        const cs = getComputedStyle(document.documentElement);
        const names = ['--night', '--fog', '--parch', '--lantern', '--rune', '--danger', '--f-display', '--f-italic', '--f-body', '--f-rune'];
        return { ...Object.fromEntries(names.map((n) => [n, cs.getPropertyValue(n).trim()])), scheme: cs.colorScheme };
      });
      assert.deepEqual(vars, {
        '--night': '#070d0b',
        '--fog': '#a9c2b4',
        '--parch': '#ece3cb',
        '--lantern': '#f0b25a',
        '--rune': '#86e3d3',
        '--danger': '#f08a7a',
        '--f-display': '"IM Fell English SC", Georgia, serif',
        '--f-italic': '"IM Fell English", Georgia, serif',
        '--f-body': '"Alegreya Sans", "Segoe UI", sans-serif',
        '--f-rune': '"Noto Sans Runic", "Segoe UI Historic", serif',
        scheme: 'dark',
      });
    });
  });

  test('fonts are asked of the font service with swap, and the offline page falls back', async () => {
    await onPage(async (page, s) => {
      const href = await page.evaluate(() => document.querySelector('link[href^="https://"]').href);
      const u = new URL(href);
      assert.equal(u.host, buildSettings().OVK_FONT_CSS_HOST);
      assert.equal(u.searchParams.get('display'), 'swap');
      assert.deepEqual(u.searchParams.getAll('family'), [
        'IM Fell English SC',
        'IM Fell English:ital@0;1',
        'Alegreya Sans:wght@400;500',
        'Noto Sans Runic',
      ]);
      // Offline the page still draws its text with the fallbacks.
      const w = await page.evaluate(() => document.querySelector('.hero-second').getBoundingClientRect().width);
      assert.ok(w > 200, `hero width ${w}`);
      const origin = new URL(site.url).origin;
      const foreign = s.requests.filter((r) => new URL(r).origin !== origin && new URL(r).host !== u.host);
      assert.deepEqual(foreign, []);
    });
  });

  test('status dot colours and glow', async () => {
    await onPage(async (page) => {
      const dots = await page.evaluate(() => {
        const out = {};
        for (const cls of ['', 'off', 'stale', 'unknown']) {
          const d = document.createElement('span');
          d.className = ('dot ' + cls).trim();
          document.getElementById('meta').append(d);
          const cs = getComputedStyle(d);
          out[cls || 'on'] = [cs.backgroundColor, cs.boxShadow !== 'none', cs.animationName, cs.width];
        }
        return out;
      });
      assert.deepEqual(dots, {
        on: ['rgb(134, 227, 211)', true, 'ovk-pulse', '8px'],
        off: ['rgb(240, 138, 122)', false, 'none', '8px'],
        stale: ['rgb(240, 178, 90)', false, 'none', '8px'],
        unknown: ['rgb(137, 147, 158)', false, 'none', '8px'],
      });
    });
  });

  test('the title bar drags the window and its controls do not', async () => {
    await onPage(async (page) => {
      const got = await page.evaluate(() => {
        const f = (sel) => {
          const cs = getComputedStyle(document.querySelector(sel));
          return [cs.getPropertyValue('--ovk-drag').trim(), cs.getPropertyValue('-webkit-app-region') || cs.webkitAppRegion || ''];
        };
        return { bar: f('.titlebar'), text: f('.titlebar-text'), min: f('#btnMin'), close: f('#btnClose'), tab: f('.tab') };
      });
      assert.equal(got.bar[0], 'drag');
      assert.equal(got.text[0], 'drag');
      assert.equal(got.min[0], 'no-drag');
      assert.equal(got.close[0], 'no-drag');
      assert.equal(got.tab[0], '');
    });
  });

  test('music toggle: pressed is lit in lantern, not pressed is dim fog', async () => {
    await onPage(async (page) => {
      const look = () =>
        page.evaluate(() => {
          const cs = getComputedStyle(document.getElementById('musicToggle'));
          return [cs.opacity, cs.color, cs.borderTopColor, cs.boxShadow !== 'none', cs.transitionDuration];
        });
      assert.deepEqual(await look(), ['1', 'rgb(240, 178, 90)', 'rgb(240, 178, 90)', true, '0.2s, 0.2s, 0.2s, 0.2s']);
      // read the end state, not a frame of the 0.2 s transition
      await page.evaluate(() => {
        const b = document.getElementById('musicToggle');
        b.style.transition = 'none';
        b.setAttribute('aria-pressed', 'false');
      });
      const off = await look();
      assert.deepEqual(off.slice(0, 2), ['0.55', 'rgb(169, 194, 180)']);
    });
  });

  test('panel text can be selected, home text cannot', async () => {
    await onPage(async (page) => {
      const sel = await page.evaluate(() =>
        ['.hero-second', '#news', '.titlebar', '#tab-gate p', '#cacheKv', '#rbInfo'].map(
          (s) => getComputedStyle(document.querySelector(s)).userSelect,
        ),
      );
      assert.deepEqual(sel, ['none', 'none', 'none', 'text', 'text', 'text']);
    });
  });

  test('keyboard focus rings: rune 2 px 4 px outside, the music toggle parchment 3 px outside', async () => {
    await onPage(async (page) => {
      const rings = {};
      for (let i = 0; i < 12; i++) {
        await page.keyboard.press('Tab');
        const r = await page.evaluate(() => {
          const el = document.activeElement;
          const cs = getComputedStyle(el);
          return [el.id || el.dataset.tab || el.dataset.link || el.tagName, el.tagName, cs.outlineStyle, cs.outlineWidth, cs.outlineColor, cs.outlineOffset];
        });
        rings[r[0]] = r.slice(1);
      }
      assert.deepEqual(rings.musicToggle, ['BUTTON', 'solid', '2px', 'rgb(236, 227, 203)', '3px']);
      for (const id of ['btnMin', 'btnClose', 'home', 'gate', 'rules']) assert.ok(rings[id], `${id} reached by Tab`);
      for (const [id, ring] of Object.entries(rings)) {
        if (id === 'musicToggle' || ring[0] !== 'BUTTON') continue;
        assert.deepEqual(ring.slice(1), ['solid', '2px', 'rgb(134, 227, 211)', '4px'], id);
      }
      // a pointer click does not leave a ring behind
      await page.click('[data-tab="gate"]');
      assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'none');
    });
  });

  // The title bar's controls sit in the window's top corner: the ring must be
  // drawn, not clipped or covered, where it shows, below each button.
  test('the title bar controls draw their ring below the button, not inside it', async () => {
    await withPage({}, async (page) => {
      const RUNE = [134, 227, 211];
      for (const id of ['btnMin', 'btnClose']) {
        await page.evaluate(() => document.activeElement?.blur());
        // Tab from the element before the control gives it keyboard focus.
        await page.evaluate((i) => {
          const el = document.getElementById(i);
          const before = document.createElement('button');
          before.id = 'focusProbe';
          el.before(before);
          before.focus();
        }, id);
        await page.keyboard.press('Tab');
        await page.evaluate(() => document.getElementById('focusProbe').remove());
        assert.equal(await page.evaluate(() => document.activeElement.id), id);
        const box = await page.evaluate((i) => document.getElementById(i).getBoundingClientRect().toJSON(), id);
        const x = Math.round(box.left + box.width / 2);
        const bottom = Math.round(box.bottom);
        const clip = { x, y: bottom - 8, width: 1, height: 16 };
        const png = await page.screenshot({ clip });
        const pixels = await screenshotPixels(page, png);
        const column = Array.from({ length: pixels.height }, (_, y) => pixels.rgb(0, y));
        const isRune = (p) => p.every((v, k) => Math.abs(v - RUNE[k]) <= 8);
        // Rows 0..7 lie inside the button (its last 8 px), 8.. below it.
        const rows = column.map((p, y) => (isRune(p) ? y - 8 : null)).filter((y) => y !== null);
        assert.deepEqual(rows, [4, 5], `${id}: ring rows relative to the button's bottom edge`);
      }
    });
  });

  test('controls: primary, danger, link and sub-tab buttons', async () => {
    await onPage(async (page) => {
      const got = await page.evaluate(() => {
        for (const t of document.querySelectorAll('[id^="tab-"]')) t.hidden = t.id !== 'tab-settings';
        const st = (id) => {
          const cs = getComputedStyle(document.getElementById(id));
          return [cs.backgroundColor, cs.color];
        };
        return {
          primary: st('cStart'),
          danger: st('cleanRun'),
          plain: st('cOpen'),
          link: st('cDirPick'),
        };
      });
      assert.deepEqual(got.primary, ['rgb(240, 178, 90)', 'rgb(42, 23, 4)']);
      assert.deepEqual(got.danger, ['rgb(163, 53, 42)', 'rgb(255, 255, 255)']);
      assert.deepEqual(got.plain, ['rgba(169, 194, 180, 0.08)', 'rgb(236, 227, 203)']);
      assert.deepEqual(got.link, ['rgba(0, 0, 0, 0)', 'rgba(169, 194, 180, 0.55)']);
    });
  });
});

describe('motion', () => {
  const cases = [
    ['normal motion', false, { ring: ['ovk-turn', '40s'], toast: '0.4s, 0.4s', flash: '0.6s', bar: '0.4s' }],
    ['reduced motion', true, { ring: ['none', '0s'], toast: '0s', flash: '0s', bar: '0s' }],
  ];
  for (const [name, reducedMotion, want] of cases) {
    test(name, async () => {
      await withPage({ reducedMotion }, async (page) => {
        const got = await page.evaluate(() => {
          const cs = (s) => getComputedStyle(document.querySelector(s));
          return {
            ring: [cs('.seal-ring').animationName, cs('.seal-ring').animationDuration],
            toast: cs('#toast').transitionDuration,
            flash: cs('#flash').transitionDuration,
            bar: cs('#cBar').transitionDuration,
          };
        });
        assert.deepEqual(got, want);
      });
    });
  }

  test('the rune ring turns faster under the pointer and while connecting', async () => {
    await withPage({}, async (page) => {
      const dur = () => page.evaluate(() => getComputedStyle(document.querySelector('.seal-ring')).animationDuration);
      await page.mouse.move(10, 400);
      assert.equal(await dur(), '40s');
      await page.hover('#seal');
      assert.equal(await dur(), '9s');
      await page.mouse.move(10, 400);
      await page.evaluate(() => document.getElementById('seal').classList.add('go'));
      assert.equal(await dur(), '1.2s');
    });
  });
});

describe('security policy', () => {
  let foreign;
  before(async () => {
    // Another origin on loopback: a different port is a different origin.
    foreign = await servePage({
      routes: {
        '/evil.js': { type: 'text/javascript', body: 'window.__evil = true;' },
        '/pixel.png': {
          type: 'image/png',
          body: Buffer.from(
            'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
            'base64',
          ),
        },
        '/data.json': { type: 'application/json', body: '{}' },
      },
    });
  });
  after(async () => foreign?.close());

  test('the policy names its sources from the build settings', async () => {
    await withPage({}, async (page) => {
      const csp = await page.evaluate(
        () => document.querySelector('meta[http-equiv="Content-Security-Policy"]').getAttribute('content'),
      );
      const s = buildSettings();
      const dirs = Object.fromEntries(
        csp.split(';').map((d) => d.trim().split(/\s+/)).map(([k, ...v]) => [k, v]),
      );
      assert.deepEqual(dirs, {
        'default-src': ["'self'"],
        'script-src': ["'self'"],
        'style-src': ["'self'", `https://${s.OVK_FONT_CSS_HOST}`],
        'font-src': [`https://${s.OVK_FONT_FILE_HOST}`],
        'img-src': ["'self'", 'data:', `https://${s.OVK_IMAGE_CDN_HOST}`],
      });
      assert.doesNotMatch(csp, /@/);
    });
  });

  // Code loading an image from `src` (an expression in the page).
  const imageProbe = (src) => `new Promise((res) => {
      const i = new Image();
      i.onload = () => res('ran');
      i.onerror = () => res('blocked');
      i.src = ${src};
    })`;
  // [what, code run in the page returning a promise of 'ran' or 'blocked']
  const PROBES = [
    // An inline script runs as it is inserted and a handler as it is
    // clicked; refused, each is reported by a violation event.
    ['an inline script', `new Promise((res) => {
      const s = document.createElement('script');
      document.addEventListener('securitypolicyviolation', () => res(window.__inline ? 'ran' : 'blocked'), { once: true });
      s.textContent = 'window.__inline = true;';
      document.body.append(s);
      if (window.__inline) res('ran');
    })`, 'blocked'],
    ['an inline event handler', `new Promise((res) => {
      const d = document.createElement('div');
      document.addEventListener('securitypolicyviolation', () => res(window.__handler ? 'ran' : 'blocked'), { once: true });
      d.setAttribute('onclick', 'window.__handler = true');
      document.body.append(d);
      d.click();
      if (window.__handler) res('ran');
    })`, 'blocked'],
    // eval has to run from a page script: code sent by the test driver is exempt.
    ['eval', `new Promise((res) => {
      const s = document.createElement('script');
      s.src = 'probe-eval.js';
      s.onload = () => res(window.__evalProbe);
      s.onerror = () => res('missing');
      document.body.append(s);
    })`, 'blocked'],
    ['a script of a foreign origin', `new Promise((res) => {
      const s = document.createElement('script');
      s.src = FOREIGN + 'evil.js';
      s.onload = () => res(window.__evil ? 'ran' : 'blocked');
      s.onerror = () => res('blocked');
      document.body.append(s);
    })`, 'blocked'],
    ['an image of a foreign origin', imageProbe("FOREIGN + 'pixel.png'"), 'blocked'],
    ['a fetch to a foreign origin', `fetch(FOREIGN + 'data.json').then(() => 'ran', () => 'blocked')`, 'blocked'],
    ['a style sheet of a foreign origin', `new Promise((res) => {
      const l = document.createElement('link');
      l.rel = 'stylesheet';
      l.href = FOREIGN + 'data.json';
      l.onload = () => res('ran');
      l.onerror = () => res('blocked');
      document.head.append(l);
    })`, 'blocked'],
    ['an image of the page itself', imageProbe("'assets/senmire-forest.png'"), 'ran'],
    ['a data: image', imageProbe("'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII='"), 'ran'],
    ['a script of the page itself', `new Promise((res) => {
      const s = document.createElement('script');
      s.src = 'bridge.js';
      s.onload = () => res('ran');
      s.onerror = () => res('blocked');
      document.body.append(s);
    })`, 'ran'],
  ];

  test('inline code and foreign origins are refused, the page own files are not', async () => {
    await withPage({}, async (page) => {
      await page.evaluate(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective));
      });
      for (const [what, code, want] of PROBES) {
        const got = await page.evaluate(`(() => { const FOREIGN = ${JSON.stringify(foreign.url)}; return ${code}; })()`);
        assert.equal(got, want, what);
      }
      const violations = await page.evaluate(() => window.__violations);
      for (const d of ['script-src-elem', 'script-src-attr', 'script-src', 'img-src', 'connect-src', 'style-src-elem']) {
        assert.ok(violations.includes(d), `violation of ${d} reported: ${violations}`);
      }
    });
  });
});
