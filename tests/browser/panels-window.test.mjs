// Every panel in the real launcher window under Xvfb: a FiveM install laid out
// in the temp home, the tabs and sub-tabs clicked with xdotool, one screenshot
// per panel kept as a test artifact and checked for the panel's own content.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { devHostPath, openPage, servePage, startBrowser, SCREEN_SCRIPTS } from './lib/harness.mjs';
import { run, seededSettings, sleep, startInNamespace, waitForWindow, windowTestLauncher } from './home-window.mjs';

const { bin, why } = windowTestLauncher(devHostPath() ? path.dirname(devHostPath()) : null);

// A patient cap: only a launcher that never shows the panel ends here.
const PATIENCE_MS = 600_000;

// ------------------------------------------------------------------ FiveM install

const RBINDS = [
  ['ovk_phone', 'KEYBOARD', 'M', 'phone'],
  ['ovk_inventory', 'KEYBOARD', 'TAB', '+inventory'],
  ['ovk_radio', 'KEYBOARD', 'F9', 'radio open'],
  ['ovk_emote', 'KEYBOARD', 'X', 'emote menu'],
  ['ovk_vehicle', 'KEYBOARD', 'L', 'engine toggle'],
  ['ovk_carlock', 'KEYBOARD', 'U', 'carlock'],
  ['ovk_seatbelt', 'KEYBOARD', 'B', 'seatbelt'],
  ['ovk_voice', 'KEYBOARD', 'CAPITAL', '+voice_range'],
  ['ovk_target', 'KEYBOARD', 'LMENU', '+target'],
  ['ovk_menu', 'MOUSE_BUTTON', 'MOUSE_EXTRABTN1', '+radial'],
  ['ovk_hud', 'PAD_DIGITALBUTTON', 'R3_INDEX', 'hud toggle'],
  ['ovk_scoreboard', 'KEYBOARD', 'OEM_3', '+scoreboard'],
];

const FIVEM_CFG = [
  'seta "cl_nickname" "Raka_Senja"',
  'unbindall',
  'bind KEYBOARD F1 "e wave"',
  'bind KEYBOARD F2 "e sit"',
  'bind MOUSE_BUTTON MOUSE_MIDDLE "+ptt"',
  ...RBINDS.map(([res, input, key, cmd]) => `rbind ${res} ${input} ${key} "${cmd}"`),
  'rbind some_other_res KEYBOARD K "not ours"',
  'seta "ui_streamerMode" "false"',
  '',
].join('\r\n');

// A typical graphics section of GTA V, long enough to scroll the panel.
const GRAPHICS = {
  Tessellation: '2', LodScale: '1.000000', PedLodBias: '0.200000', VehicleLodBias: '0.000000',
  ShadowQuality: '2', ReflectionQuality: '2', ReflectionMSAA: '0', SSAO: '1', AnisotropicFiltering: '16',
  MSAA: '0', MSAAFragments: '0', MSAAQuality: '0', SamplingMode: '0', TextureQuality: '2',
  ParticleQuality: '1', WaterQuality: '1', GrassQuality: '1', ShaderQuality: '2',
  Shadow_SoftShadows: '3', UltraShadows_Enabled: 'false', Shadow_ParticleShadows: 'true',
  Shadow_Distance: '1.000000', Shadow_LongShadows: 'false', Reflection_MipBlur: 'true',
  FXAA_Enabled: 'true', TXAA_Enabled: 'false', Lighting_FogVolumes: 'true', Shader_SSA: 'true',
  DX_Version: '2', CityDensity: '0.800000', PedVarietyMultiplier: '0.600000',
  VehicleVarietyMultiplier: '0.600000', PostFX: '2', DoF: 'false', HdStreamingInFlight: 'false',
  MaxLodScale: '0.000000', MotionBlurStrength: '0.000000',
};
const GTA5_SETTINGS =
  '<?xml version="1.0" encoding="UTF-8"?>\r\n<Settings>\r\n  <version value="27" />\r\n' +
  '  <configSource>SMC_AUTO</configSource>\r\n  <graphics>\r\n' +
  Object.entries(GRAPHICS)
    .map(([k, v]) => `    <${k} value="${v}" />\r\n`)
    .join('') +
  '  </graphics>\r\n  <video>\r\n    <ScreenWidth value="1920" />\r\n    <ScreenHeight value="1080" />\r\n  </video>\r\n' +
  '  <VideoCardDescription>NVIDIA GeForce RTX 3060</VideoCardDescription>\r\n</Settings>\r\n';

// A minidump with one exception stream and, when given, a module list whose
// records name the modules by their full paths.
function minidump({ code, address, modules = [] }) {
  const streams = modules.length ? 2 : 1;
  const dir = 32;
  const exc = dir + streams * 12;
  const mods = exc + 168;
  const names = mods + 4 + modules.length * 108;
  const nameBytes = modules.map((m) => Buffer.from(m.path, 'utf16le'));
  const b = Buffer.alloc(names + nameBytes.reduce((n, x) => n + 4 + x.length, 0));
  b.write('MDMP', 0, 'latin1');
  b.writeUInt32LE(0xa793, 4);
  b.writeUInt32LE(streams, 8);
  b.writeUInt32LE(dir, 12);
  b.writeUInt32LE(6, dir);
  b.writeUInt32LE(168, dir + 4);
  b.writeUInt32LE(exc, dir + 8);
  b.writeUInt32LE(code, exc + 8);
  b.writeBigUInt64LE(address, exc + 24);
  if (modules.length) {
    b.writeUInt32LE(4, dir + 12);
    b.writeUInt32LE(4 + modules.length * 108, dir + 16);
    b.writeUInt32LE(mods, dir + 20);
    b.writeUInt32LE(modules.length, mods);
    let at = names;
    modules.forEach((m, i) => {
      const r = mods + 4 + i * 108;
      b.writeBigUInt64LE(m.base, r);
      b.writeUInt32LE(m.size, r + 8);
      b.writeUInt32LE(at, r + 20);
      b.writeUInt32LE(nameBytes[i].length, at);
      nameBytes[i].copy(b, at + 4);
      at += 4 + nameBytes[i].length;
    });
  }
  return b;
}

function layFiveM(dirs) {
  const app = path.join(dirs.LOCALAPPDATA, 'FiveM', 'FiveM.app');
  const cfx = path.join(dirs.APPDATA, 'CitizenFX');
  const put = (file, data) => {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, data);
  };
  put(path.join(app, 'CitizenFX.ini'), '[Game]\r\nIVPath=C:\\GTAV\r\n');
  put(path.join(dirs.LOCALAPPDATA, 'FiveM', 'FiveM.exe'), Buffer.from('MZ'));
  put(path.join(cfx, 'fivem.cfg'), FIVEM_CFG);
  put(path.join(cfx, 'gta5_settings.xml'), GTA5_SETTINGS);

  const gta = { base: 0x7ff6a0000000n, size: 0x3c00000, path: 'C:\\GTAV\\GTA5.exe' };
  const citizen = { base: 0x7ffd10000000n, size: 0x200000, path: 'C:\\FiveM\\FiveM.app\\citizen-resources-core.dll' };
  const dumps = [
    ['CfxCrashDump_2026_12_14_21_03_17.dmp', { code: 0xc0000005, address: gta.base + 0x1a2b3cn, modules: [citizen, gta] }, 26 * 3600],
    ['CfxCrashDump_2026_12_13_19_44_02.dmp', { code: 0xe06d7363, address: citizen.base + 0x4f10n, modules: [citizen, gta] }, 50 * 3600],
    ['CfxCrashDump_2026_12_02_23_12_55.dmp', { code: 0xc00000fd, address: 0x1234n }, 13 * 86400],
  ];
  for (const [name, dump, ageSeconds] of dumps) {
    const file = path.join(app, 'crashes', name);
    put(file, minidump(dump));
    const t = Date.now() / 1000 - ageSeconds;
    fs.utimesSync(file, t, t);
  }

  put(path.join(app, 'data', 'cache', 'browser', 'Cache_Data', 'data_1'), Buffer.alloc(3 * 1024 * 1024, 1));
  put(path.join(app, 'data', 'cache', 'db', 'index'), Buffer.alloc(180 * 1024, 2));
  put(path.join(app, 'data', 'server-cache', 'unconfirmed', 'a.rpf'), Buffer.alloc(12 * 1024 * 1024, 3));
  put(path.join(app, 'data', 'server-cache-priv', 'orvanel', 'b.rpf'), Buffer.alloc(5 * 1024 * 1024, 4));
}

// ------------------------------------------------------------------ where to click

// The same page laid out by Chromium at 1280x720, with none of its scripts
// but the key names: the centres of the tab and sub-tab buttons and of the
// key search field. The online chip's width moves the
// tabs, and the chip reads "57 online" while the stored status is fresh and
// "Data tertunda" once it is three minutes old; the tabs are clicked halfway
// between the two layouts, well inside either.
async function buttonCentres() {
  const browser = await startBrowser();
  const site = await servePage();
  try {
    // keybinds.js stays: its key names fill the sample rows below.
    const s = await openPage(browser, site, { stub: ['security.js', 'audio.js', 'scene.js', 'home-status.js', ...SCREEN_SCRIPTS], host: {} });
    try {
      await s.page.setViewportSize({ width: 1280, height: 720 });
      const measure = (chipText) =>
        s.page.evaluate(([text, binds]) => {
          const centre = (el) => {
            const r = el.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
          };
          const chip = document.getElementById('onlineChip');
          const dot = document.createElement('span');
          dot.className = 'dot';
          chip.replaceChildren(dot, text);
          document.getElementById('tab-home').hidden = false;
          document.getElementById('tab-settings').hidden = true;
          const out = {};
          for (const b of document.querySelectorAll('[data-tab]')) out[b.dataset.tab] = centre(b);
          document.getElementById('tab-home').hidden = true;
          document.getElementById('tab-settings').hidden = false;
          for (const b of document.querySelectorAll('[data-sub]')) out['sub-' + b.dataset.sub] = centre(b);
          // The key search field, with the table holding the same rows as
          // live (its columns size to them) and the one-line configuration
          // note and the Wine line above filled.
          document.getElementById('cfgSrc').textContent = 'Konfigurasi dari file bawaan launcher.';
          // On Linux the line saying which Wine starts FiveM is one line too,
          // as in the window, whose prefix is the test's own ~/.wine.
          const wine = document.getElementById('fWine');
          wine.textContent = 'FiveM dibuka dengan Wine sistem: /usr/bin/wine. Prefiks Wine: /tmp/ovk-panels/.wine.';
          wine.hidden = false;
          const kb = window.keybindUI;
          document.getElementById('rbinds').replaceChildren(
            ...binds.map(([resource, input, key, command]) => {
              const tr = document.createElement('tr');
              for (const text of [resource, command, kb.device(input)]) tr.insertCell().textContent = text;
              const btn = document.createElement('button');
              btn.className = 'keybtn';
              btn.textContent = `${kb.icon(input)} ${kb.label(key)}`;
              tr.insertCell().append(btn);
              return tr;
            }),
          );
          out.keySearch = centre(document.getElementById('rbSearch'));
          return out;
        }, [chipText, RBINDS]);
      const fresh = await measure(`${seededSettings().serverStatus.server.players} online`);
      const stale = await measure('Data tertunda');
      return Object.fromEntries(Object.keys(fresh).map((k) => [k, fresh[k].map((v, i) => Math.round((v + stale[k][i]) / 2))]));
    } finally {
      await s.close();
    }
  } finally {
    await browser.close();
    await site.close();
  }
}

// ------------------------------------------------------------------ pixels

// A frame of the window: `import` writes it as binary PPM, which is read
// here directly, so polling costs one process per shot.
function readFrame(file) {
  const buf = fs.readFileSync(file);
  const head = [];
  let i = 0;
  while (head.length < 4) {
    while (/\s/.test(String.fromCharCode(buf[i]))) i++;
    if (buf[i] === 0x23) {
      while (buf[i] !== 0x0a) i++;
      continue;
    }
    let tok = '';
    while (!/\s/.test(String.fromCharCode(buf[i]))) tok += String.fromCharCode(buf[i++]);
    head.push(tok);
  }
  assert.deepEqual([head[0], head[3]], ['P6', '255'], `${file} is not an 8-bit PPM`);
  return { width: Number(head[1]), height: Number(head[2]), rgb: buf.subarray(i + 1), file };
}

function eachPixel(frame, [x, y, w, h], fn) {
  for (let row = y; row < y + h; row++) {
    for (let col = x, at = (row * frame.width + x) * 3; col < x + w; col++, at += 3) fn(at);
  }
}

// Pixels of a region brighter than a level (luma, 0..1): parchment and fog
// text on the panel's dark night.
function brightPixels(frame, region, level = 0.6) {
  const p = frame.rgb;
  const cut = level * 255;
  let n = 0;
  eachPixel(frame, region, (at) => {
    if (0.2126 * p[at] + 0.7152 * p[at + 1] + 0.0722 * p[at + 2] > cut) n++;
  });
  return n;
}

// Pixels of a region that differ clearly between two frames; fireflies show
// only faintly through a panel and stay under the step.
function changedPixels(a, b, region) {
  let n = 0;
  eachPixel(a, region, (at) => {
    for (let c = 0; c < 3; c++) {
      if (Math.abs(a.rgb[at + c] - b.rgb[at + c]) > 32) {
        n++;
        return;
      }
    }
  });
  return n;
}

// ------------------------------------------------------------------ the test

const FRAME = [64, 100, 1152, 556]; // the panel frame
const INSIDE = [66, 110, 1148, 544]; // below where the toast may reach

// The shots, in order: what to do in the window (open a tab or sub-tab,
// scroll the panel, click a control; `undo` closes what it opened), and what
// must show once the data arrived, as window regions (x, y, width, height)
// with the least number of bright pixels there.
const SHOTS = [
  {
    name: 'fivem',
    act: (ui) => ui.open('settings'),
    what: 'FiveM folder, nickname, the first key-binding row',
    bright: [
      { what: 'sub-tabs', region: [90, 112, 500, 34], min: 300 },
      { what: 'folder path', region: [91, 201, 380, 30], min: 400 },
      { what: 'nickname', region: [91, 426, 260, 30], min: 120 },
      { what: 'first key-binding row', region: [90, 615, 1100, 40], min: 300 },
    ],
  },
  {
    name: 'fivem-capture',
    // The first key button sits at the panel's lower edge, partly out of
    // view below the FiveM folder's lines: it is reached from the search
    // field with the keyboard (past "Muat ulang"), which brings it into view.
    act: (ui) => {
      ui.click(ui.at.keySearch);
      ui.key('Tab');
      ui.key('Tab');
      ui.key('Return');
    },
    // Escape, then the panel back at its top, where the keyboard found it.
    undo: (ui) => {
      ui.key('Escape');
      ui.wheel(4, 20);
    },
    what: 'the key-capture dialog over the panel, closed again with Escape',
    bright: [{ what: 'dialog', region: [420, 240, 440, 240], min: 1500 }],
  },
  {
    name: 'fivem-keybinds',
    act: (ui) => ui.wheel(5, 12),
    what: 'the key-binding table scrolled into view',
    bright: [
      { what: 'binding rows', region: [90, 200, 1100, 380], min: 4000 },
      { what: 'key buttons', region: [760, 200, 170, 380], min: 800 },
    ],
  },
  {
    name: 'gta',
    act: (ui) => ui.open('sub-gta'),
    what: 'graphics card and fields',
    bright: [
      { what: 'graphics card', region: [90, 160, 300, 30], min: 300 },
      { what: 'graphics fields', region: [90, 200, 1100, 440], min: 2500 },
      { what: 'field values', region: [514, 200, 110, 440], min: 200 },
    ],
  },
  {
    name: 'gta-end',
    act: (ui) => ui.wheel(5, 12),
    what: 'the last graphics fields scrolled into view',
    bright: [{ what: 'graphics fields', region: [90, 110, 1100, 540], min: 2500 }],
  },
  {
    name: 'crash',
    act: (ui) => ui.open('sub-crash'),
    what: 'three crash rows with their buttons',
    bright: [
      { what: 'signatures and times', region: [90, 232, 700, 110], min: 1500 },
      { what: 'row buttons', region: [980, 232, 200, 110], min: 600 },
    ],
  },
  {
    name: 'clean',
    act: (ui) => ui.open('sub-clean'),
    what: 'the two cache kinds with their sizes',
    bright: [
      { what: 'cache kinds', region: [91, 200, 760, 145], min: 1800 },
      { what: 'sizes', region: [740, 205, 100, 110], min: 200 },
    ],
  },
  {
    name: 'cache',
    act: (ui) => ui.open('cache'),
    what: 'heading, the offline error box, the key/value list',
    bright: [
      { what: 'heading and note', region: [91, 120, 1100, 60], min: 900 },
      { what: 'error box', region: [91, 213, 1100, 45], min: 400, level: 0.4 },
      { what: 'key/value list', region: [91, 270, 700, 130], min: 450 },
    ],
  },
  {
    name: 'gate',
    act: (ui) => ui.open('gate'),
    what: 'the gate cards from the stored status',
    bright: [
      { what: 'heading and note', region: [91, 120, 1100, 60], min: 500 },
      { what: 'gate cards', region: [91, 283, 1090, 250], min: 3500 },
    ],
  },
  {
    name: 'gate-end',
    act: (ui) => ui.wheel(5, 12),
    what: 'the second gate card, the usage and Discord boxes scrolled into view',
    bright: [{ what: 'cards and boxes', region: [91, 110, 1100, 540], min: 3000 }],
  },
];

test('every panel in the real window: settings sub-panels, cache and gate, one screenshot each', { skip: why ?? false, timeout: 2 * PATIENCE_MS }, async (t) => {
  const at = await buttonCentres();
  const w = await startInNamespace({
    program: bin,
    tag: 'panels',
    settings: { ...seededSettings(), nickname: 'Raka_Senja', alwaysNickname: true },
    prepare: layFiveM,
  });
  t.after(() => w.stop());
  const id = await waitForWindow(w, 'Orvanel Launcher');
  assert.match(w.x('xdotool', ['getwindowgeometry', id]), /Geometry: 1280x720\b/);
  const outDir = path.join(path.dirname(path.dirname(bin)), 'artifacts');
  fs.mkdirSync(outDir, { recursive: true });

  const frames = fs.mkdtempSync(path.join(outDir, '.frames-'));
  t.after(() => fs.rmSync(frames, { recursive: true, force: true }));
  let shots = 0;
  const grab = () => {
    const file = path.join(frames, `${shots++ % 2}.ppm`);
    w.x('import', ['-window', id, '-depth', '8', `ppm:${file}`]);
    const frame = readFrame(file);
    assert.deepEqual([frame.width, frame.height], [1280, 720], 'window size');
    return frame;
  };
  const keep = (frame, name) => {
    const png = path.join(outDir, `panel-${name}.png`);
    run('convert', [frame.file, png]);
    return png;
  };
  const alive = () => {
    if (w.child.exitCode !== null) assert.fail(`the launcher ended: ${w.output()}`);
  };
  // Off the controls again afterwards, so no hover colour lingers in a shot.
  const rest = () => w.x('xdotool', ['mousemove', '--window', id, '640', '17']);
  const clickAt = ([x, y]) => {
    w.x('xdotool', ['mousemove', '--window', id, String(x), String(y), 'click', '1']);
    rest();
  };
  // Wheel button 4 scrolls the panel up, 5 down.
  const wheel = (button, notches) => {
    w.x('xdotool', ['mousemove', '--window', id, '640', '400', 'click', '--repeat', String(notches), '--delay', '60', String(button)]);
    rest();
  };
  const ui = {
    at,
    wheel,
    click: clickAt,
    key: (name) => w.x('xdotool', ['key', name]),
    // The sub-tabs scroll with the panel: back to its top first. WebKit
    // scrolls smoothly, and on a busy software compositor that takes seconds;
    // a click before the panel has come to rest lands on whatever is passing
    // under the tab (a button that opens a dialog, a checkbox) instead. A
    // dialog such a click opened is closed first, so a repeat can recover.
    open: async (tab) => {
      w.x('xdotool', ['key', 'Escape']);
      wheel(4, 20);
      await still();
      clickAt(at[tab]);
    },
  };
  // Two grabs in a row that agree inside the panel; bounded, since a panel
  // still loading may keep changing and the caller checks the result anyway.
  async function still() {
    let last = grab();
    for (const until = Date.now() + 20000; Date.now() < until; ) {
      await sleep(300);
      const frame = grab();
      if (changedPixels(frame, last, INSIDE) < 200) return;
      last = frame;
    }
  }

  // The home screen first: the page has booted once the news are painted.
  const board = [64 + 24, 128 + 50, 280, 200];
  const start = Date.now();
  let home;
  while (brightPixels((home = grab()), board) < 400) {
    alive();
    if (Date.now() - start > PATIENCE_MS) assert.fail(`the home screen never showed its news (${w.output()})`);
    await sleep(500);
  }
  t.diagnostic(`home screen after ${((Date.now() - start) / 1000).toFixed(1)} s: ${keep(home, 'home')}`);

  let before = home;
  for (const shot of SHOTS) {
    const began = Date.now();
    let acted = 0;
    let missing = [];
    let frame = null;
    for (;;) {
      // An action the window missed while busy is simply repeated; a repeated
      // scroll stays at the end of the panel.
      if (Date.now() - acted > 15000) {
        await shot.act(ui);
        acted = Date.now();
      }
      await sleep(500);
      const last = frame;
      frame = grab();
      alive();
      missing = shot.bright.filter((r) => brightPixels(frame, r.region, r.level) < r.min).map((r) => r.what);
      // Done when the content is there, the panel differs from the last
      // screen and has stopped changing (answers in, transitions over).
      const settled = !missing.length && changedPixels(frame, before, FRAME) > 20000 && last && changedPixels(frame, last, INSIDE) < 200;
      if (settled) break;
      if (Date.now() - began > PATIENCE_MS) assert.fail(`panel ${shot.name} never showed ${missing.join(', ') || 'a settled frame'} (${keep(frame, shot.name)}); the launcher said: ${w.output().slice(-4000)}`);
    }
    const png = keep(frame, shot.name);
    t.diagnostic(`panel ${shot.name}: ${shot.what}, after ${((Date.now() - began) / 1000).toFixed(1)} s: ${png}`);
    if (!shot.undo) {
      before = frame;
      continue;
    }
    // Undone: the window looks as it did before again.
    let undone = 0;
    for (;;) {
      if (Date.now() - undone > 15000) {
        await shot.undo(ui);
        undone = Date.now();
      }
      await sleep(500);
      frame = grab();
      alive();
      if (changedPixels(frame, before, INSIDE) < 3000) break;
      if (Date.now() - began > PATIENCE_MS) assert.fail(`panel ${shot.name} did not close (${keep(frame, shot.name + '-undone')})`);
    }
  }

  // Looking around changed nothing: the capture dialog cancelled by Escape
  // wrote no key, and no backup was made.
  const cfx = path.join(w.home, 'roaming', 'CitizenFX');
  assert.equal(fs.readFileSync(path.join(cfx, 'fivem.cfg'), 'utf8'), FIVEM_CFG);
  assert.deepEqual(fs.readdirSync(cfx).sort(), ['fivem.cfg', 'gta5_settings.xml']);
});
