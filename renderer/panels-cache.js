// Cache tab: the server cache package (download, pause, install, folder),
// the crash list and cache cleaning. Plugs into the page through
// ovkUI.addPanel (app.js); its loaders run when the tab or one of its
// sub-panels opens.
(() => {
  'use strict';

  const { $, str, el, UNDELIVERED } = window.ovkUI;

  const STATUS_LABELS = {
    idle: 'Belum diunduh',
    downloading: 'Mengunduh',
    paused: 'Dijeda',
    done: 'Siap dipasang',
    installing: 'Memasang…',
    installed: 'Terpasang',
    error: 'Gagal',
  };
  const statusLabel = (s) => (Object.hasOwn(STATUS_LABELS, str(s)) ? STATUS_LABELS[s] : '–');
  const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  const CLEAN_KINDS_TEXT = { counting: 'menghitung…', clearing: 'menghapus…' };

  function setup(ui) {
    const { call, safe, toast, formatBytes, formatTimeLeft, formatDate, setLoader, confirmTwice } = ui;

    // ----------------------------------------------------------------- cache

    let info = null;
    let progressEvents = 0;

    function renderProgress(update) {
      const u = update && typeof update === 'object' ? update : {};
      const size = num(u.size) ?? (info ? num(info.size) : null);
      const have = num(u.have) ?? (info ? num(info.have) : null) ?? 0;
      const status = str(u.status);

      $('cStatus').textContent = statusLabel(status);
      const pct = size ? Math.min(100, Math.max(0, (have / size) * 100)) : 0;
      $('cPct').textContent = pct.toFixed(1) + '%';
      $('cBar').style.width = pct + '%';
      $('cHave').textContent = size ? `${formatBytes(have)} / ${formatBytes(size)}` : '–';
      const speed = num(u.speed);
      $('cSpeed').textContent =
        status === 'downloading' && speed !== null ? `${formatBytes(speed)}/s · ${formatTimeLeft(u.eta)}` : '–';

      const start = $('cStart');
      start.disabled = ['downloading', 'installing', 'done', 'installed'].includes(status);
      start.textContent = status === 'paused' || status === 'error' ? 'Lanjutkan download' : 'Mulai download';
      $('cPause').disabled = status !== 'downloading';
      $('cInstall').disabled = status !== 'done';

      if (status === 'error' && u.message) toast(str(u.message), true);
      if (status === 'installed' && info) $('cInstalled').textContent = 'Versi ' + str(info.version);
    }

    function onProgress(ev) {
      if (!ev || typeof ev !== 'object') return;
      progressEvents++;
      if (info) {
        if (num(ev.have) !== null) info.have = ev.have;
        if (ev.status !== undefined) info.status = ev.status;
      }
      renderProgress(ev);
    }

    function showCacheError(text) {
      const box = $('cacheErr');
      box.textContent = text;
      box.hidden = false;
      for (const id of ['cStart', 'cPause', 'cInstall']) $(id).disabled = true;
    }

    // Called directly rather than through the call wrapper: the refusal
    // belongs in the panel's error box, not in a passing toast.
    async function loadCache() {
      $('cacheErr').hidden = true;
      let answer;
      try {
        answer = await window.ovk.cacheInfo();
      } catch (_) {
        showCacheError(UNDELIVERED);
        return;
      }
      if (!answer || typeof answer !== 'object' || answer.ok !== true) {
        showCacheError(answer && typeof answer.error === 'string' && answer.error ? answer.error : UNDELIVERED);
        return;
      }
      const d = answer.data && typeof answer.data === 'object' ? answer.data : {};
      info = { ...d };
      $('cSize').textContent = formatBytes(num(d.size));
      $('cUpdated').textContent = str(d.updated) ? formatDate(d.updated) : str(d.version) || '–';
      const installed = str(d.installedVersion);
      $('cInstalled').textContent = installed
        ? 'Versi ' + installed + (installed !== str(d.version) ? ' (ada versi baru)' : '')
        : 'Belum pernah dipasang lewat launcher';
      $('cDir').textContent = str(d.dir) || '–';
      $('cTarget').textContent = str(d.target) || 'Folder FiveM belum ditemukan';
      renderProgress(d);
    }

    async function startCache() {
      const before = progressEvents;
      await call(() => window.ovk.cacheStart());
      // A task that ends at once (a failed lookup, a package that only needed
      // verifying) can send its last event before this answer arrives; that
      // event is the newer state.
      if (progressEvents === before) renderProgress({ status: 'downloading' });
    }

    async function installCache() {
      await call(() => window.ovk.cacheInstall());
      toast('Cache server terpasang.');
    }

    async function pickCacheFolder() {
      const dir = await call(() => window.ovk.cachePickFolder());
      $('cDir').textContent = str(dir) || '–';
      await loadCache();
    }

    // ---------------------------------------------------------------- crashes

    function crashNote(text) {
      const td = el('td', 'empty-row', text);
      td.colSpan = 3;
      const tr = el('tr');
      tr.append(td);
      $('crashes').replaceChildren(tr);
    }

    function smallButton(text, fn) {
      const b = el('button', 'small', text);
      b.type = 'button';
      b.addEventListener('click', safe(fn));
      return b;
    }

    function crashRow(item) {
      const name = str(item.name);
      const signature = str(item.signature);
      const when = formatDate(num(item.time));
      const tr = el('tr');
      const act = el('td', 'act');
      act.append(
        smallButton('Explorer', () => call(() => window.ovk.crashReveal(name))),
        smallButton('Copy', async () => {
          await call(() => window.ovk.copy(`${signature}\n${when}\n${name}`));
          toast('Info crash disalin.');
        }),
        smallButton('Buat ZIP', async () => {
          const written = await call(() => window.ovk.crashZip(name));
          if (written) toast('ZIP crash dibuat.');
        }),
      );
      tr.append(el('td', '', signature), el('td', 'nowrap', when), act);
      return tr;
    }

    async function loadCrashes() {
      crashNote('Membaca crash…');
      const list = await call(() => window.ovk.crashList());
      const items = Array.isArray(list) ? list.filter((i) => i && typeof i === 'object') : [];
      if (items.length === 0) {
        crashNote('Tidak ada crash. Mantap.');
        return;
      }
      $('crashes').replaceChildren(...items.map(crashRow));
    }

    // --------------------------------------------------------------- cleaning

    function showSizes(sizes) {
      const o = sizes && typeof sizes === 'object' ? sizes : {};
      $('szFivem').textContent = formatBytes(num(o.fivem));
      $('szServer').textContent = formatBytes(num(o.server));
    }

    function showSizeText(text) {
      $('szFivem').textContent = text;
      $('szServer').textContent = text;
    }

    async function countSizes() {
      showSizeText(CLEAN_KINDS_TEXT.counting);
      try {
        showSizes(await call(() => window.ovk.cleanSizes()));
      } catch (err) {
        showSizeText('–');
        throw err;
      }
    }

    async function runClean() {
      const kinds = [...document.querySelectorAll('input.cleanKind')].filter((b) => b.checked).map((b) => b.value);
      if (kinds.length === 0) {
        toast('Pilih cache yang mau dihapus.', true);
        return;
      }
      showSizeText(CLEAN_KINDS_TEXT.clearing);
      let sizes;
      try {
        sizes = await call(() => window.ovk.cleanRun(kinds));
      } catch (err) {
        await safe(countSizes)();
        throw err;
      }
      showSizes(sizes);
      toast('Cache dihapus.');
    }

    // ------------------------------------------------------------------ wire

    const on = (id, fn) => {
      const n = $(id);
      if (n) n.addEventListener('click', safe(fn));
    };
    on('cacheReload', loadCache);
    on('cStart', startCache);
    on('cPause', () => call(() => window.ovk.cachePause()));
    on('cInstall', installCache);
    on('cOpen', () => call(() => window.ovk.cacheOpenFolder()));
    on('cDirPick', pickCacheFolder);
    on('crashReload', loadCrashes);
    on('cleanCount', countSizes);
    confirmTwice($('cleanRun'), runClean);

    window.ovk.onCacheProgress(onProgress);
    setLoader('cache', loadCache);
    setLoader('sub-crash', loadCrashes);
    setLoader('sub-clean', countSizes);
  }

  window.ovkUI.addPanel(setup);
})();
