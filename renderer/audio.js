// Ambient music with a remembered on/off choice, a short click tone on every
// button, and silence while FiveM runs (the launcher often stays open beside
// the game).
(() => {
  'use strict';

  const LOCAL_KEY = 'ovk.musicEnabled';
  const CHECK_MS = 5000;
  const SVG_NS = 'http://www.w3.org/2000/svg';

  const audio = document.getElementById('launcherMusic');
  const toggle = document.getElementById('musicToggle');

  const state = {
    enabled: true,
    gameActive: false,
    revision: 0,
    checking: false,
    loadError: false,
  };

  function api() {
    return window.ovk || null;
  }

  function readLocal() {
    try {
      return window.localStorage.getItem(LOCAL_KEY);
    } catch (_) {
      return null;
    }
  }

  function writeLocal(enabled) {
    try {
      window.localStorage.setItem(LOCAL_KEY, enabled ? 'true' : 'false');
    } catch (_) {
      // Private or broken storage: the host still remembers the choice.
    }
  }

  function sendPreference(enabled) {
    const o = api();
    if (!o) return Promise.resolve();
    return Promise.resolve()
      .then(() => o.setMusicPreference(enabled))
      .catch(() => {});
  }

  // ------------------------------------------------------------------ toggle

  function isPlaying() {
    return !!audio && state.enabled && !audio.paused && !state.loadError;
  }

  function svg(tag, attrs) {
    const n = document.createElementNS(SVG_NS, tag);
    for (const [k, v] of Object.entries(attrs)) n.setAttribute(k, v);
    return n;
  }

  function icon(playing) {
    const s = svg('svg', {
      width: '18',
      height: '18',
      viewBox: '0 0 18 18',
      fill: 'none',
      stroke: 'currentColor',
      'stroke-width': '1.5',
      'stroke-linecap': 'round',
      'stroke-linejoin': 'round',
      'aria-hidden': 'true',
    });
    s.append(svg('path', { d: 'M2.5 7h3l4-3.5v11l-4-3.5h-3z' }));
    if (playing) {
      s.append(svg('path', { d: 'M12 6.5a3.5 3.5 0 0 1 0 5' }));
      s.append(svg('path', { d: 'M14 4.5a6.5 6.5 0 0 1 0 9' }));
    } else {
      s.append(svg('path', { d: 'M12 7l4 4M16 7l-4 4' }));
    }
    return s;
  }

  let shownIcon = null;

  function refresh() {
    if (!toggle) return;
    const playing = isPlaying();
    toggle.disabled = state.gameActive;
    let label = 'Nyalakan musik';
    if (state.gameActive) label = 'Musik dijeda karena FiveM aktif';
    else if (state.loadError) label = 'Musik gagal dimuat';
    else if (playing) label = 'Matikan musik';
    toggle.title = label;
    toggle.setAttribute('aria-label', label);
    toggle.setAttribute('aria-pressed', playing ? 'true' : 'false');
    if (shownIcon !== playing) {
      shownIcon = playing;
      toggle.replaceChildren(icon(playing));
    }
  }

  // ------------------------------------------------------------ play / stop

  function play() {
    if (!audio || !state.enabled || state.gameActive || state.loadError) {
      refresh();
      return;
    }
    audio.muted = false;
    let started;
    try {
      started = audio.play();
    } catch (_) {
      started = null;
    }
    Promise.resolve(started).then(refresh, refresh);
  }

  function silence() {
    if (!audio) return;
    audio.pause();
    audio.muted = true;
  }

  // For the rest of this page's life; nothing is stored, so the next start
  // follows the remembered choice again.
  function stopForGame() {
    state.enabled = false;
    silence();
    refresh();
  }

  function onToggle() {
    state.enabled = !isPlaying();
    state.revision++;
    writeLocal(state.enabled);
    sendPreference(state.enabled);
    if (state.enabled) play();
    else silence();
    refresh();
  }

  // -------------------------------------------------------------- click tone

  let soundCtx = null;

  function clickTone() {
    try {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      if (!soundCtx) soundCtx = new Ctx();
      if (soundCtx.state === 'suspended') soundCtx.resume().catch(() => {});
      const t = soundCtx.currentTime;
      const osc = soundCtx.createOscillator();
      const gain = soundCtx.createGain();
      osc.type = 'sine';
      osc.frequency.setValueAtTime(880, t);
      osc.frequency.exponentialRampToValueAtTime(540, t + 0.085);
      gain.gain.setValueAtTime(0, t);
      gain.gain.linearRampToValueAtTime(0.065, t + 0.006);
      gain.gain.exponentialRampToValueAtTime(0.001, t + 0.1);
      osc.connect(gain);
      gain.connect(soundCtx.destination);
      osc.onended = () => {
        osc.disconnect();
        gain.disconnect();
      };
      osc.start(t);
      osc.stop(t + 0.11);
    } catch (_) {
      // A missing or broken sound device never blocks the button.
    }
  }

  function onAnyClick(ev) {
    const target = ev.target instanceof Element ? ev.target : null;
    const button = target ? target.closest('button') : null;
    if (!button || button.disabled) return;
    clickTone();
    // The web view may refuse to start music before the first interaction;
    // any click is that interaction.
    if (button !== toggle && state.enabled && audio && audio.paused) play();
  }

  // ------------------------------------------------------- preference, FiveM

  async function loadPreference() {
    const o = api();
    if (!o) return;
    const revision = state.revision;
    let answer;
    try {
      answer = await o.musicPreference();
    } catch (_) {
      return;
    }
    if (!answer || answer.ok !== true || revision !== state.revision) return;
    const data = answer.data && typeof answer.data === 'object' ? answer.data : {};
    if (data.stored === true) {
      state.enabled = data.enabled !== false;
      if (!state.enabled) silence();
      refresh();
    } else {
      await sendPreference(state.enabled);
    }
  }

  async function checkFiveM() {
    const o = api();
    if (!o || state.checking) return;
    state.checking = true;
    try {
      const answer = await o.fivemInfo();
      if (answer && answer.ok === true) {
        const data = answer.data && typeof answer.data === 'object' ? answer.data : {};
        const was = state.gameActive;
        state.gameActive = data.running === true;
        // The scene holds its motion while the game runs.
        if (state.gameActive !== was) {
          window.dispatchEvent(new CustomEvent('fivem-state', { detail: { running: state.gameActive } }));
        }
        if (state.gameActive) stopForGame();
        else refresh();
      }
    } catch (_) {
      // Tried again on the next round.
    } finally {
      state.checking = false;
    }
  }

  // While hidden, a check can only matter when music is playing: otherwise
  // its one effect is the toggle's look, which is brought up to date as soon
  // as the window shows again.
  // So the timer itself stops then, and a hidden page is not woken for it.
  let checkTimer = 0;
  function armCheck() {
    const want = !document.hidden || isPlaying();
    if (want && !checkTimer) checkTimer = setInterval(checkFiveM, CHECK_MS);
    if (!want && checkTimer) {
      clearInterval(checkTimer);
      checkTimer = 0;
    }
  }

  // -------------------------------------------------------------------- boot

  let booted = false;
  state.enabled = readLocal() !== 'false';
  if (audio) {
    audio.volume = 0.25;
    audio.loop = true;
    for (const ev of ['playing', 'pause']) {
      audio.addEventListener(ev, refresh);
      audio.addEventListener(ev, () => booted && armCheck());
    }
    // Capture, so that a failing <source> child (its error does not bubble)
    // counts as well as a failing src attribute.
    audio.addEventListener(
      'error',
      () => {
        state.loadError = true;
        refresh();
      },
      true,
    );
    if (audio.error) state.loadError = true;
  }
  if (toggle) toggle.addEventListener('click', onToggle);
  document.addEventListener('click', onAnyClick, true);
  window.addEventListener('fivem-connected', stopForGame);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) checkFiveM();
    if (booted) armCheck();
  });
  window.addEventListener('pagehide', (ev) => {
    if (ev.persisted) return;
    if (audio) audio.pause();
    if (soundCtx) soundCtx.close().catch(() => {});
    soundCtx = null;
  });
  refresh();

  (async () => {
    await loadPreference();
    await checkFiveM();
    play();
    booted = true;
    armCheck();
  })();
})();
