// Settings panels: the FiveM folder, nickname and key bindings, and the GTA V
// graphics settings with their share code. Plugs into the page through
// ovkUI.addPanel (app.js); its loaders run when the settings tab or one of
// its sub-panels opens.
(() => {
  'use strict';

  const { $, str, el } = window.ovkUI;

  const ROW_CAP = 200;
  const NO_FOLDER = 'Tidak ditemukan. Klik "Ganti folder" dan pilih folder FiveM.app.';
  const SOURCE_TEXT = {
    web: 'diambil dari web',
    cache: 'dari salinan terakhir (web tidak bisa dihubungi)',
    lokal: 'dari file bawaan launcher',
  };
  const SHARE_PREFIX = 'OVKGFX1:';
  const NOT_A_CODE = 'Isi clipboard bukan kode grafis OVK.';

  // Base64 of the UTF-8 bytes, so names or values outside Latin-1 survive.
  function toBase64(text) {
    const bytes = new TextEncoder().encode(text);
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(bin);
  }

  // Standard alphabet with padding only; anything else is not a share code.
  function fromBase64(b64) {
    if (b64.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(b64)) return null;
    let bin;
    try {
      bin = atob(b64);
    } catch (_) {
      return null;
    }
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (_) {
      return null;
    }
  }

  function setup(ui) {
    const { call, safe, toast, formatDate, setLoader, unmarkLoaded } = ui;
    const kb = window.keybindUI;

    // ---------------------------------------------------------- FiveM folder

    function showConfigSource() {
      const out = $('cfgSrc');
      const cfg = ui.config();
      const c = cfg && cfg.config && typeof cfg.config === 'object' ? cfg.config : null;
      if (!out || !c) return;
      let text = 'Konfigurasi ' + (SOURCE_TEXT[c.source] || str(c.source));
      if (c.at !== undefined && c.at !== null && c.at !== '' && c.at !== 0) text += ' · ' + formatDate(c.at);
      const skipped = Array.isArray(c.skipped) ? c.skipped.map(str) : [];
      if (skipped.length) text += ' · diabaikan karena tidak valid: ' + skipped.join(', ');
      out.textContent = text + '. Tutup dan buka launcher untuk memuat ulang.';
    }

    // Which Wine will start FiveM, and in which prefix, so that a player
    // sees it before the connect (Linux; FiveM runs natively on Windows and
    // the host sends none).
    function wineText(w) {
      if (!w || typeof w !== 'object') return '';
      if (w.error) return str(w.error);
      let runner = `${str(w.name)} dari ${str(w.manager)}`;
      if (w.manager === '') runner = 'Wine sistem';
      if (w.manager === 'WINE') runner = 'Wine dari variabel WINE';
      const program = w.program ? str(w.program) : `${str(w.name)} (tidak ditemukan di PATH)`;
      return `FiveM dibuka dengan ${runner}: ${program}. Prefiks Wine: ${str(w.prefix)}.`;
    }

    function showWine(info) {
      const out = $('fWine');
      const text = wineText(info && typeof info === 'object' ? info.wine : null);
      out.textContent = text;
      out.hidden = text === '';
    }

    async function loadFolder() {
      const info = await call(() => window.ovk.fivemInfo());
      const p = info && typeof info === 'object' ? info.path : null;
      $('fPath').textContent = p ? str(p) : NO_FOLDER;
      showWine(info);
    }

    async function pickFolder() {
      const folder = await call(() => window.ovk.fivemPick());
      $('fPath').textContent = folder ? str(folder) : '–';
      // Another folder may bring another prefix, and so another Wine.
      showWine(await call(() => window.ovk.fivemInfo()));
      // The cache target, the crash dumps and the cache sizes all live in
      // the FiveM folder.
      unmarkLoaded('cache', 'sub-crash', 'sub-clean');
    }

    // -------------------------------------------------------------- nickname

    async function loadNickname() {
      const s = await call(() => window.ovk.fivemSettings());
      const o = s && typeof s === 'object' ? s : {};
      $('nick').value = str(o.nickname);
      $('nickAlways').checked = o.alwaysNickname === true;
    }

    async function saveNickname() {
      const name = $('nick').value.trim();
      const always = $('nickAlways').checked;
      const r = await call(() => window.ovk.setNickname(name, always));
      toast(
        r && r.applied === true
          ? 'Nickname disimpan ke FiveM.'
          : 'Nickname disimpan. Dipasang ke FiveM setelah FiveM ditutup.',
      );
    }

    // ------------------------------------------------------------ key binds

    let binds = [];

    function matches(b, needle) {
      if (!needle) return true;
      return `${str(b.resource)} ${str(b.command)} ${str(b.key)}`.toLowerCase().includes(needle);
    }

    // The key button of each listed binding, so that focus can come back
    // to it once the table is drawn anew.
    let keyButtons = new Map();

    function renderBinds() {
      const body = $('rbinds');
      const info = $('rbInfo');
      const needle = $('rbSearch').value.trim().toLowerCase();
      const kept = binds.filter((b) => matches(b, needle));
      keyButtons = new Map();
      const rows = kept.slice(0, ROW_CAP).map((b) => {
        const tr = el('tr');
        const btn = el('button', 'keybtn', `${kb.icon(b.input)} ${kb.label(b.key)}`);
        btn.type = 'button';
        btn.title = 'Ganti tombol untuk ' + str(b.command);
        btn.setAttribute('aria-label', `${kb.device(b.input)} ${kb.label(b.key)}. Klik untuk mengganti.`);
        btn.addEventListener('click', safe(() => changeKey(b, btn)));
        keyButtons.set(b, btn);
        const keyCell = el('td');
        keyCell.append(btn);
        tr.append(el('td', '', str(b.resource)), el('td', '', str(b.command)), el('td', '', kb.device(b.input)), keyCell);
        return tr;
      });
      body.replaceChildren(...rows);
      if (binds.length === 0) {
        info.textContent =
          'Belum ada keybind FiveM tersimpan untuk daftar ini. Masuk server lalu tutup FiveM dan muat ulang.';
        return;
      }
      let text = `${kept.length} dari ${binds.length} keybind`;
      if (kept.length > ROW_CAP) text += ' (ditampilkan 200 pertama, persempit pencarian)';
      info.textContent = text + '. Klik tombol lalu tekan tombol penggantinya. FiveM harus ditutup.';
    }

    async function loadBinds() {
      binds = [];
      renderBinds();
      const list = await call(() => window.ovk.rbinds());
      binds = Array.isArray(list) ? list.filter((b) => b && typeof b === 'object') : [];
      renderBinds();
    }

    // One capture dialog at a time, for the whole table.
    const changeKey = ui.oneAtATime(async (b, btn) => {
      const info = await call(() => window.ovk.fivemInfo());
      if (info && info.running === true) {
        toast('Tutup FiveM dulu sebelum mengganti tombol.', true);
        return;
      }
      const key = await kb.capture(b);
      if (!key || key === b.key) return;
      btn.disabled = true;
      try {
        await call(() => window.ovk.setRbind(b, key));
        b.key = key;
        renderBinds();
        // The row was drawn anew: the keyboard stays on the key just changed.
        const again = keyButtons.get(b);
        if (again) again.focus();
        toast(`${str(b.command)} sekarang memakai ${kb.label(key)}.`);
      } finally {
        btn.disabled = false;
      }
    });

    // -------------------------------------------------------------- graphics

    let gfx = [];

    function renderGraphics() {
      const box = $('gtaFields');
      const fields = gfx.map((g) => {
        const field = el('label', 'gta-field');
        const mark = () => field.classList.toggle('changed', g.current !== g.value);
        const input = el('input');
        if (g.type === 'bool') {
          input.type = 'checkbox';
          input.checked = g.current === 'true';
          input.addEventListener('change', () => {
            g.current = input.checked ? 'true' : 'false';
            mark();
          });
        } else {
          input.type = 'text';
          input.value = g.current;
          input.spellcheck = false;
          input.addEventListener('input', () => {
            g.current = input.value.trim();
            mark();
          });
        }
        field.append(el('span', 'gta-name', g.key), input);
        mark();
        return field;
      });
      box.replaceChildren(...fields);
    }

    async function loadGraphics() {
      const r = await call(() => window.ovk.gtaRead());
      const o = r && typeof r === 'object' ? r : {};
      $('gpu').textContent = str(o.gpu) || 'GPU tidak terdeteksi';
      const values = Array.isArray(o.values) ? o.values : [];
      gfx = values
        .filter((v) => v && typeof v === 'object')
        .map((v) => ({ key: str(v.key), value: str(v.value), type: str(v.type), current: str(v.value) }));
      renderGraphics();
    }

    async function saveGraphics() {
      const changed = gfx.filter((g) => g.current !== g.value);
      if (changed.length === 0) {
        toast('Tidak ada perubahan.');
        return;
      }
      const obj = {};
      for (const g of changed) obj[g.key] = g.current;
      await call(() => window.ovk.gtaSave(obj));
      toast(`${changed.length} pengaturan grafis disimpan.`);
      await loadGraphics();
    }

    // Written by hand so the names keep the list's order even where a name
    // looks like an array index (an object would move it to the front).
    function shareCode() {
      const json = '{' + gfx.map((g) => JSON.stringify(g.key) + ':' + JSON.stringify(g.current)).join(',') + '}';
      return SHARE_PREFIX + toBase64(json);
    }

    async function copyGraphics() {
      await call(() => window.ovk.copy(shareCode()));
      toast('Kode grafis disalin. Bagikan ke pemain lain.');
    }

    function decodeShareCode(text) {
      if (!text.startsWith(SHARE_PREFIX)) return null;
      const json = fromBase64(text.slice(SHARE_PREFIX.length));
      if (json === null) return null;
      let obj;
      try {
        obj = JSON.parse(json);
      } catch (_) {
        return null;
      }
      // A code always holds one object of names; a bare number or list is not one.
      return obj && typeof obj === 'object' && !Array.isArray(obj) ? obj : null;
    }

    async function pasteGraphics() {
      const clip = await call(() => window.ovk.paste());
      const obj = decodeShareCode(str(clip).trim());
      if (!obj) {
        toast(NOT_A_CODE, true);
        return;
      }
      let count = 0;
      for (const g of gfx) {
        if (Object.hasOwn(obj, g.key) && typeof obj[g.key] === 'string') {
          g.current = obj[g.key];
          count++;
        }
      }
      renderGraphics();
      toast(`${count} pengaturan ditempel. Klik Simpan untuk memasangnya.`);
    }

    // ------------------------------------------------------------------ wire

    const on = (id, fn) => {
      const n = $(id);
      if (n) n.addEventListener('click', safe(fn));
    };
    on('fPick', pickFolder);
    on('nickSave', saveNickname);
    on('rbReload', loadBinds);
    on('gtaReload', loadGraphics);
    on('gtaSave', saveGraphics);
    on('gtaCopy', copyGraphics);
    on('gtaPaste', pasteGraphics);
    $('rbSearch').addEventListener('input', renderBinds);

    showConfigSource();
    setLoader('sub-fivem', () => Promise.all([safe(loadFolder)(), safe(loadNickname)(), safe(loadBinds)()]));
    setLoader('sub-gta', loadGraphics);
  }

  window.ovkUI.addPanel(setup);
})();
