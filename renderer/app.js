// Main script of the page: shared helpers, tab switching with lazy loading,
// the home screen (title bar, news, links, footer), the gate panel with the
// status polling, the seal and the connect flow.
//
// One file per screen: this one (shared helpers and the home screen),
// panels-settings.js and panels-cache.js, loaded after it. Each helper is
// defined once, here, and published on window.ovkUI; a panel file takes its
// helpers from it and plugs in with ovkUI.addPanel(setup): each set-up
// function runs once at boot (after the configuration has loaded) with the
// ovkUI helpers and registers its loaders with ovkUI.setLoader(key, fn).
//
// Everything that comes from the host or the network goes into the page as
// text (textContent / createElement), never as markup.
(() => {
  'use strict';

  const $ = (id) => document.getElementById(id);

  // ---------------------------------------------------------------- formatters

  const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

  function isNone(v) {
    return v === null || v === undefined || (typeof v === 'number' && !Number.isFinite(v));
  }

  function formatBytes(n) {
    if (isNone(n)) return '–';
    let v = Number(n);
    if (!Number.isFinite(v)) return '–';
    let i = 0;
    while (v >= 1024 && i < BYTE_UNITS.length - 1) {
      v /= 1024;
      i++;
    }
    return `${v.toFixed(i === 0 ? 0 : 2)} ${BYTE_UNITS[i]}`;
  }

  function formatTimeLeft(seconds) {
    if (isNone(seconds)) return '–';
    const s = Number(seconds);
    if (!Number.isFinite(s)) return '–';
    if (s < 60) return `${Math.round(s)} dtk`;
    if (s < 3600) return `${Math.round(s / 60)} mnt`;
    return `${(s / 3600).toFixed(1)} jam`;
  }

  const dateFormat = new Intl.DateTimeFormat('id-ID', {
    day: '2-digit',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });

  function formatDate(value) {
    if (isNone(value) || value === '') return '–';
    const d = new Date(value);
    if (Number.isNaN(d.getTime())) return '–';
    return dateFormat.format(d);
  }

  const groupFormat = new Intl.NumberFormat('id-ID', { useGrouping: true, maximumFractionDigits: 0 });

  // Indonesian grouping: a full stop every three digits (1234567 → 1.234.567).
  function formatCount(n) {
    const v = Number(n);
    return Number.isFinite(v) ? groupFormat.format(v) : '0';
  }

  // -------------------------------------------------------------------- toast

  const TOAST_MS = 4000;
  let toastTimer = 0;

  function toast(text, isError) {
    const el = $('toast');
    if (!el) return;
    el.textContent = String(text);
    el.classList.toggle('err', !!isError);
    el.classList.add('on');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => el.classList.remove('on'), TOAST_MS);
  }

  // ------------------------------------------------------- call wrapper, safety

  // A refused host call, already shown to the player as an error toast.
  class CallFailed extends Error {}

  // Shown when the shell itself could not deliver a call (the host's own
  // sentence for a request it could not process).
  const UNDELIVERED = 'Permintaan tidak dapat diproses';

  async function call(request) {
    let answer;
    try {
      answer = await (typeof request === 'function' ? request() : request);
    } catch (_) {
      toast(UNDELIVERED, true);
      throw new CallFailed(UNDELIVERED);
    }
    if (!answer || typeof answer !== 'object' || answer.ok !== true) {
      const text = answer && typeof answer.error === 'string' && answer.error ? answer.error : UNDELIVERED;
      toast(text, true);
      throw new CallFailed(text);
    }
    return answer.data === undefined ? null : answer.data;
  }

  function safe(handler) {
    return async function safeHandler(...args) {
      try {
        return await handler.apply(this, args);
      } catch (err) {
        if (!(err instanceof CallFailed)) console.error(err);
        return undefined;
      }
    };
  }

  // An action that a double click must not start twice: while one run is
  // under way, further calls are ignored (and answer undefined).
  function oneAtATime(action) {
    let running = false;
    return async function guarded(...args) {
      if (running) return undefined;
      running = true;
      try {
        return await action.apply(this, args);
      } finally {
        running = false;
      }
    };
  }

  const CONFIRM_MS = 3000;
  const CONFIRM_TEXT = 'Yakin? Klik lagi';

  // Dangerous buttons: the first click arms, a second click within 3 s acts.
  function confirmTwice(button, action) {
    let armedText = null;
    let timer = 0;
    const disarm = () => {
      clearTimeout(timer);
      if (armedText !== null) button.textContent = armedText;
      armedText = null;
    };
    const run = safe(action);
    button.addEventListener('click', (ev) => {
      if (armedText === null) {
        armedText = button.textContent;
        button.textContent = CONFIRM_TEXT;
        timer = setTimeout(disarm, CONFIRM_MS);
        return;
      }
      disarm();
      run.call(button, ev);
    });
    return disarm;
  }

  // ------------------------------------------------------------- lazy loading

  const loaders = new Map();
  const loaded = new Set();

  function setLoader(key, fn) {
    loaders.set(key, fn);
  }

  // Forget that a tab or sub-panel was loaded, so that opening it loads again.
  function unmarkLoaded(...keys) {
    for (const k of keys) loaded.delete(k);
  }

  function runLoader(key) {
    const fn = loaders.get(key);
    if (!fn || loaded.has(key)) return;
    loaded.add(key);
    safe(fn)();
  }

  // The active button also tells screen readers which one it is: the
  // current page of the navigation, the current sub-panel of the settings.
  function showOnly(prefix, name, buttonAttr, current) {
    for (const el of document.querySelectorAll(`[id^="${prefix}"]`)) el.hidden = el.id !== prefix + name;
    for (const b of document.querySelectorAll(`[${buttonAttr}]`)) {
      const on = b.getAttribute(buttonAttr) === name;
      b.classList.toggle('on', on);
      if (on) b.setAttribute('aria-current', current);
      else b.removeAttribute('aria-current');
    }
  }

  function openTab(name) {
    showOnly('tab-', name, 'data-tab', 'page');
    runLoader(name);
  }

  function openSub(name) {
    showOnly('sub-', name, 'data-sub', 'true');
    runLoader('sub-' + name);
  }

  // ------------------------------------------------------------ panel plug-in

  const panelSetups = [];
  let helpers = null;

  function addPanel(setup) {
    if (helpers) {
      safe(setup)(helpers);
    } else {
      panelSetups.push(setup);
    }
  }

  // -------------------------------------------------------------- page state

  const STATUS = {
    ok: { label: 'Normal', cls: 'good' },
    warn: { label: 'Terganggu', cls: 'slow' },
    bad: { label: 'Gangguan', cls: 'bad' },
    none: { label: 'Tidak ada data', cls: 'empty' },
  };
  const statusOf = (s) => STATUS[s] || STATUS.none;

  const HISTORY = 48;
  const RETRY_MS = 60000;
  const FLASH_MS = 700;
  const SEAL_REST_MS = 3000;

  const state = {
    config: null,
    cards: new Map(),
    status: null,
    statusError: null,
    nextPollAt: 0,
    busy: false,
  };

  function statusHost() {
    const meta = document.querySelector('meta[name="ovk-status-host"]');
    return meta ? meta.content : '';
  }

  const isStale = (doc) => window.statusIsStale(doc, Date.now());

  function gates() {
    const list = state.config && Array.isArray(state.config.gates) ? state.config.gates : [];
    return list.filter((g) => g && typeof g === 'object');
  }

  function statusEntry(doc, gate) {
    const list = doc && Array.isArray(doc.gates) ? doc.gates : [];
    return list.find((e) => e && e.id === gate.statusId) || null;
  }

  function providers(doc) {
    return doc && Array.isArray(doc.providers) ? doc.providers.filter((p) => p && typeof p === 'object') : [];
  }

  function selectedProvider() {
    const sel = $('statusProvider');
    const id = sel ? sel.value : '';
    if (!id) return null;
    return providers(state.status).find((p) => p.id === id) || null;
  }

  // The gate the seal connects to and the card that gets the highlight.
  function bestGate() {
    const list = gates();
    if (list.length === 0) return null;
    const doc = state.status;
    if (!isStale(doc)) {
      const p = selectedProvider();
      if (p) {
        const g = list.find((x) => x.statusId === p.saran);
        if (g) return g;
      }
      const ok = list.find((x) => {
        const e = statusEntry(doc, x);
        return e && e.status === 'ok';
      });
      if (ok) return ok;
    }
    return list[0];
  }

  // --------------------------------------------------------------- DOM helpers

  function el(tag, cls, text) {
    const n = document.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined && text !== null) n.textContent = String(text);
    return n;
  }

  // Writing only what changed keeps the once-a-second render from dirtying
  // style and layout for nothing.
  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }
  function setClass(node, cls) {
    if (node.className !== cls) node.className = cls;
  }
  function setTitle(node, title) {
    if (title === null) {
      if (node.hasAttribute('title')) node.removeAttribute('title');
    } else if (node.title !== title) {
      node.title = title;
    }
  }

  function dot(kind) {
    return el('span', kind ? `dot ${kind}` : 'dot');
  }

  // -------------------------------------------------------------------- boot

  function bootWindowControls() {
    const min = $('btnMin');
    const close = $('btnClose');
    if (min) min.addEventListener('click', () => window.ovk.minimize().catch(() => {}));
    if (close) close.addEventListener('click', () => window.ovk.close().catch(() => {}));
  }

  function openLink(key) {
    // A refused link shows nothing: the host decides what may open.
    Promise.resolve()
      .then(() => window.ovk.openLink(key))
      .catch(() => {});
  }

  function str(v) {
    return v === null || v === undefined ? '' : String(v);
  }

  function fillTitle(cfg) {
    const ver = $('barVer');
    if (ver) ver.textContent = 'v' + str(cfg.version);
  }

  function fillNews(cfg) {
    const box = $('news');
    if (!box) return;
    const items = Array.isArray(cfg.news) ? cfg.news : [];
    for (const item of items) {
      if (!item || typeof item !== 'object') continue;
      const post = el('article', 'post');
      const date = el('div', 'post-date');
      date.append(el('span', 'post-day', str(item.day)), el('span', 'post-month', str(item.month)));
      const text = el('div', 'post-text');
      text.append(el('h3', 'post-title', str(item.title)), el('p', 'post-body', str(item.body)));
      post.append(date, text);
      box.append(post);
    }
  }

  function links(cfg) {
    return cfg.links && typeof cfg.links === 'object' ? cfg.links : {};
  }

  function fillNavLinks(cfg) {
    const have = links(cfg);
    for (const b of document.querySelectorAll('[data-link]')) {
      const key = b.getAttribute('data-link');
      if (!have[key]) {
        (b.closest('li') || b).remove();
        continue;
      }
      b.addEventListener('click', () => openLink(key));
    }
  }

  const FOOT_LINKS = [
    ['discord', 'Discord'],
    ['website', 'Situs'],
    ['tiktok', 'TikTok'],
  ];

  function fillFooter(cfg) {
    const foot = $('foot');
    if (!foot) return;
    foot.replaceChildren(el('span', 'foot-ver', 'v' + str(cfg.version)));
    const have = links(cfg);
    for (const [key, label] of FOOT_LINKS) {
      if (!have[key]) continue;
      const b = el('button', 'foot-link', label);
      b.type = 'button';
      b.addEventListener('click', () => openLink(key));
      foot.append(b);
    }
  }

  function bindTabs() {
    for (const b of document.querySelectorAll('[data-tab]')) {
      b.addEventListener('click', () => openTab(b.getAttribute('data-tab')));
    }
    for (const b of document.querySelectorAll('[data-sub]')) {
      b.addEventListener('click', () => openSub(b.getAttribute('data-sub')));
    }
  }

  // -------------------------------------------------------------- gate cards

  function buildCard(gate) {
    const root = el('article', 'gate-card');
    root.dataset.gate = str(gate.id);

    const head = el('header', 'gate-head');
    const badge = el('span', 'status-badge empty', STATUS.none.label);
    head.append(el('h4', 'gate-name', str(gate.name)), badge);

    const metrics = el('div', 'gate-metrics');
    const pingLabel = gate.statusId === 'jakarta' ? 'Ping relay Jakarta' : 'Ping dari monitor';
    const ping = el('span', 'metric-value', '–');
    const players = el('span', 'metric-value', '–');
    for (const [label, value] of [
      [pingLabel, ping],
      ['Pemain produksi', players],
    ]) {
      const cell = el('div', 'metric');
      cell.append(el('span', 'metric-label', label), value);
      metrics.append(cell);
    }

    const strip = el('div', 'gate-bars');
    const bars = [];
    for (let i = 0; i < HISTORY; i++) {
      const bar = el('i', 'bar empty');
      bar.title = 'Belum ada data';
      bars.push(bar);
      strip.append(bar);
    }

    const caption = el('div', 'gate-caption');
    caption.append(el('span', '', '48 pembaruan tercatat · sesi ini'), el('span', '', 'Terbaru'));

    const note = el('p', 'gate-note', 'Menunggu endpoint status produksi.');

    const btn = el('button', 'primary gate-connect', 'Connect ' + str(gate.name));
    btn.type = 'button';
    btn.addEventListener('click', safe(() => connect(gate)));

    root.append(head, metrics, strip, caption, note, btn);
    return { gate, root, badge, ping, players, bars, note, history: [] };
  }

  function buildCards() {
    const box = $('gates');
    for (const gate of gates()) {
      const card = buildCard(gate);
      state.cards.set(str(gate.id), card);
      if (box) box.append(card.root);
    }
  }

  // ------------------------------------------------------------------ render

  function renderCard(card, doc, stale, best) {
    const entry = doc ? statusEntry(doc, card.gate) : null;
    const late = stale ? ' (terakhir)' : '';

    if (doc && stale) {
      setText(card.badge, 'Data tertunda');
    } else {
      setText(card.badge, entry ? statusOf(entry.status).label : STATUS.none.label);
    }
    setClass(card.badge, 'status-badge ' + (stale || !entry ? 'empty' : statusOf(entry.status).cls));

    const ping = entry && typeof entry.ping_ms === 'number' ? `${entry.ping_ms} ms${late}` : '–';
    setText(card.ping, ping);

    const server = doc && doc.server && typeof doc.server === 'object' ? doc.server : null;
    setText(card.players, server ? `${server.players}/${server.max}${late}` : '–');

    let note = 'Menunggu endpoint status produksi.';
    if (doc) {
      note = `Sumber ${statusHost()} · ${formatDate(Number(doc.ts) * 1000)}`;
      if (stale) note += ' · Data tertunda';
      if (state.statusError) note += ' · Pembaruan gagal, mencoba lagi otomatis.';
    }
    setText(card.note, note);

    const lead = HISTORY - card.history.length;
    for (let i = 0; i < HISTORY; i++) {
      const bar = card.bars[i];
      if (i < lead) {
        setClass(bar, 'bar empty');
        setTitle(bar, 'Belum ada data');
      } else {
        const s = card.history[i - lead];
        const st = statusOf(s.status);
        setClass(bar, 'bar ' + st.cls);
        setTitle(bar, `${formatDate(s.ts * 1000)} · ${st.label}`);
      }
    }

    card.root.classList.toggle('best', !stale && best === card.gate);
  }

  function renderAdvice(stale, best) {
    const advice = $('providerAdvice');
    if (!advice) return;
    const p = selectedProvider();
    let text = 'Pilih provider untuk melihat saran gerbang dari monitor.';
    if (stale) {
      text = 'Saran belum digunakan karena data belum tersedia atau tertunda.';
    } else if (p) {
      text = `Saran ${str(p.label)}: ${best ? str(best.name) : '–'}`;
    }
    setText(advice, text);
  }

  function renderMeasureButton() {
    const b = $('gateMeasureAll');
    if (!b) return;
    const wait = state.nextPollAt - Date.now();
    b.disabled = state.busy || wait > 0;
    if (state.busy) {
      setText(b, 'Memuat…');
    } else if (wait > 0) {
      setText(b, `Perbarui dalam ${Math.ceil(wait / 1000)} dtk`);
    } else {
      setText(b, 'Perbarui status');
    }
  }

  // The status line and the chip are described as small item lists; a
  // signature of what they would show lets an unchanged second skip the DOM.
  let homeSignature = '';

  function renderHomeStatus() {
    const meta = $('meta');
    const chip = $('onlineChip');
    const doc = state.status;
    const stale = isStale(doc);
    const line = []; // [dotKind|null, text]
    let chipItem;
    let chipTitle = null;

    if (!doc) {
      line.push([null, 'Menunggu data status produksi…']);
      chipItem = ['unknown', 'Status belum tersedia'];
    } else {
      const s = doc.server || {};
      if (stale) {
        line.push(['stale', `Data tertunda · pembaruan ${formatDate(Number(doc.ts) * 1000)}`]);
        line.push([
          null,
          `Data terakhir: ${s.online ? 'online' : 'offline'} · ${s.players}/${s.max} pemain saat itu.`,
        ]);
        chipItem = ['stale', 'Data tertunda'];
      } else {
        if (s.online) {
          line.push(['', `${s.players} / ${s.max} jiwa di Senmire`]);
          chipItem = ['', `${s.players} online`];
        } else {
          line.push(['off', 'Server produksi offline']);
          chipItem = ['off', 'Offline'];
        }
        chipTitle = 'Sumber status produksi · ' + formatDate(Number(doc.ts) * 1000);
      }
    }

    const signature = JSON.stringify([line, chipItem, chipTitle, stale]);
    if (signature === homeSignature) return;
    homeSignature = signature;

    if (meta) {
      meta.replaceChildren();
      meta.classList.toggle('history', stale);
      for (const [kind, text] of line) {
        const item = el('span', 'meta-item');
        if (kind !== null) item.append(dot(kind));
        item.append(document.createTextNode(text));
        meta.append(item);
      }
    }
    if (chip) {
      chip.replaceChildren(dot(chipItem[0]), document.createTextNode(chipItem[1]));
      setTitle(chip, chipTitle);
    }
  }

  // While the window is hidden nothing is painted, so the render is put off
  // until it shows again.
  let renderPending = false;

  function render() {
    if (document.hidden) {
      renderPending = true;
      return;
    }
    renderPending = false;
    const doc = state.status;
    const stale = isStale(doc);
    const best = bestGate();
    for (const card of state.cards.values()) renderCard(card, doc, stale, best);
    renderAdvice(stale, best);
    renderMeasureButton();
    renderHomeStatus();
  }

  // ------------------------------------------------------------------ status

  // Most polls bring the same providers again: the choices are only rebuilt
  // when what they would show has changed.
  let providerSignature = null;

  function rebuildProviders(doc) {
    const sel = $('statusProvider');
    if (!sel) return;
    const choices = providers(doc).map((p) => [
      str(p.id),
      `${str(p.label)} → ${p.saran === 'jakarta' ? 'Jakarta' : 'Utama'}`,
    ]);
    const signature = JSON.stringify(choices);
    if (signature === providerSignature) return;
    providerSignature = signature;
    const keep = sel.value;
    const first = el('option', '', 'Pilih provider');
    first.value = '';
    const options = [first];
    for (const [value, text] of choices) {
      const o = el('option', '', text);
      o.value = value;
      options.push(o);
    }
    sel.replaceChildren(...options);
    sel.value = keep;
    if (sel.value !== keep) sel.value = '';
  }

  function recordHistory(doc) {
    if (!doc || isStale(doc)) return;
    const ts = Number(doc.ts);
    for (const card of state.cards.values()) {
      const last = card.history[card.history.length - 1];
      if (last && last.ts === ts) continue;
      const entry = statusEntry(doc, card.gate);
      card.history.push({ ts, status: entry ? entry.status : 'none' });
      if (card.history.length > HISTORY) card.history.splice(0, card.history.length - HISTORY);
    }
  }

  async function requestStatus() {
    if (state.busy || Date.now() < state.nextPollAt) return;
    state.busy = true;
    render();
    try {
      const answer = await call(window.ovk.serverStatus());
      const a = answer && typeof answer === 'object' ? answer : {};
      state.status = a.data && typeof a.data === 'object' ? a.data : null;
      state.statusError = typeof a.error === 'string' && a.error ? a.error : null;
      // A host that forgets the rhythm must not be asked every second.
      state.nextPollAt = Number.isFinite(a.nextPollAt) ? a.nextPollAt : Date.now() + RETRY_MS;
      rebuildProviders(state.status);
      recordHistory(state.status);
    } catch (err) {
      if (!(err instanceof CallFailed)) console.error(err);
      state.nextPollAt = Date.now() + RETRY_MS;
    } finally {
      state.busy = false;
      render();
    }
  }

  // ----------------------------------------------------------------- connect

  // One connect at a time, whether the seal or a gate card asked for it.
  const connect = oneAtATime(async (gate) => {
    await call(window.ovk.gateConnect(gate.id));
    window.dispatchEvent(new Event('fivem-connected'));
    const flash = $('flash');
    if (flash) {
      flash.classList.add('on');
      setTimeout(() => flash.classList.remove('on'), FLASH_MS);
    }
    if (typeof window.sceneBoost === 'function') window.sceneBoost(1.5);
    toast(`Permintaan Connect ${str(gate.name)} dikirim ke FiveM.`);
  });

  function bindSeal() {
    const seal = $('seal');
    const txt = $('sealTxt');
    if (!seal) return;
    seal.addEventListener('click', async () => {
      if (seal.classList.contains('go')) return;
      seal.classList.add('go');
      if (txt) txt.textContent = '…';
      try {
        const gate = bestGate();
        if (gate) await connect(gate);
      } catch (err) {
        if (!(err instanceof CallFailed)) console.error(err);
      }
      setTimeout(() => {
        seal.classList.remove('go');
        if (txt) txt.textContent = 'MAIN';
      }, SEAL_REST_MS);
    });
  }

  // ----------------------------------------------------------------- discord

  async function loadDiscord() {
    const out = $('discordTxt');
    let text;
    try {
      const d = await call(window.ovk.discordStats());
      text =
        d && typeof d === 'object'
          ? `${str(d.name)}: ${formatCount(d.members)} member · ${formatCount(d.online)} online`
          : 'Info Discord tidak tersedia.';
    } catch (err) {
      if (!(err instanceof CallFailed)) console.error(err);
      text = 'Info Discord tidak bisa dimuat.';
    }
    if (out) out.textContent = text;
  }

  // -------------------------------------------------------------------- tick

  const TICK_MS = 1000;
  let tickTimer = 0;

  function tick() {
    render();
    if (Date.now() >= state.nextPollAt) requestStatus();
  }

  // The one-second tick only paints (and asks for status when due). While
  // hidden, or while the ambience holds (nobody is watching: another window
  // is active or FiveM runs), a single timer waits for the next poll time
  // instead, so that the history keeps growing without waking the page every
  // second.
  const quiet = () => document.hidden || (typeof window.ambienceHeld === 'function' && window.ambienceHeld());

  function schedule() {
    clearInterval(tickTimer);
    clearTimeout(tickTimer);
    if (!quiet()) {
      tickTimer = setInterval(tick, TICK_MS);
      return;
    }
    // Never sooner than the visible tick would ask, even when the host's
    // poll time has already passed.
    const wait = Math.max(TICK_MS, state.nextPollAt - Date.now());
    tickTimer = setTimeout(async () => {
      await requestStatus();
      if (quiet()) schedule();
    }, wait);
  }

  function onWatch() {
    if (!quiet()) {
      render();
      if (Date.now() >= state.nextPollAt) requestStatus();
    }
    schedule();
  }

  // -------------------------------------------------------------------- boot

  async function boot() {
    bootWindowControls();

    let cfg;
    try {
      cfg = await call(() => window.ovk.config());
    } catch (err) {
      if (!(err instanceof CallFailed)) console.error(err);
      return;
    }
    state.config = cfg && typeof cfg === 'object' ? cfg : {};

    fillTitle(state.config);
    fillNews(state.config);
    fillNavLinks(state.config);
    fillFooter(state.config);
    bindTabs();
    buildCards();
    bindSeal();

    const sel = $('statusProvider');
    if (sel) sel.addEventListener('change', () => render());
    const measure = $('gateMeasureAll');
    if (measure) measure.addEventListener('click', () => requestStatus());

    setLoader('gate', loadDiscord);
    setLoader('settings', () => openSub('fivem'));

    helpers = api;
    for (const setup of panelSetups.splice(0)) safe(setup)(helpers);

    openTab('home');
    if (typeof window.sceneBoost === 'function') window.sceneBoost(1);
    render();
    requestStatus();
    document.addEventListener('visibilitychange', onWatch);
    window.addEventListener('ambience-hold', onWatch);
    schedule();
  }

  const api = Object.freeze({
    $,
    el,
    str,
    UNDELIVERED,
    formatBytes,
    formatTimeLeft,
    formatDate,
    formatCount,
    toast,
    call,
    safe,
    oneAtATime,
    confirmTwice,
    CallFailed,
    setLoader,
    unmarkLoaded,
    openTab,
    openSub,
    addPanel,
    config: () => state.config,
  });
  window.ovkUI = api;

  boot();
})();
