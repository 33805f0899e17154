// Fireflies over the forest painting. The swarm comes from a fixed seed so the
// launcher opens on the same picture every time; sceneBoost lets the home
// screen make it rise and race for a moment.
//
// The page's motion (the swarm, the seal's rune ring, the status dots) runs
// only while someone can see it: it holds its frame while the window is
// hidden or not the active window and while FiveM runs, and goes on from
// there afterwards. Where the window draws on the CPU the shell asks for the
// light tier (window.__ovkHost.ambience): the same picture by cheaper means.
(() => {
  'use strict';

  const W = 1280;
  const H = 720;
  const COUNT = 24;
  const MAX_DPR = 1.5;
  const SPRITE_R = 24;
  const DRAW_SIZE = 24;
  const PARALLAX_X = 44;
  const PARALLAX_Y = 10;

  // Park–Miller minimal standard generator.
  function parkMiller(seed) {
    let s = seed;
    return () => {
      s = (s * 16807) % 2147483647;
      return s / 2147483647;
    };
  }

  function makeSwarm() {
    const draw = parkMiller(7);
    const flies = [];
    for (let i = 0; i < COUNT; i++) {
      const x = draw() * W;
      const y = 360 + draw() * 340;
      const angle = draw() * 6;
      const speed = 0.2 + draw() * 0.5;
      const phase = draw() * 6;
      const amber = draw() < 0.7;
      flies.push({ x, y, angle, speed, phase, amber });
    }
    return flies;
  }

  function sprite(r, g, b) {
    const c = document.createElement('canvas');
    c.width = c.height = SPRITE_R * 2;
    const ctx = c.getContext('2d');
    const grad = ctx.createRadialGradient(SPRITE_R, SPRITE_R, 0, SPRITE_R, SPRITE_R, SPRITE_R);
    grad.addColorStop(0, `rgba(${r},${g},${b},1)`);
    grad.addColorStop(0.25, `rgba(${r},${g},${b},0.35)`);
    grad.addColorStop(1, `rgba(${r},${g},${b},0)`);
    ctx.fillStyle = grad;
    ctx.fillRect(0, 0, c.width, c.height);
    return c;
  }

  let boost = 0;
  window.sceneBoost = (value) => {
    const v = Number(value);
    boost = Number.isFinite(v) ? v : 0;
  };

  // ------------------------------------------------------- who is watching

  // A player leaves the launcher open behind the game or another window; the
  // motion then only takes CPU (or GPU) from what the player looks at.
  const watch = {
    active: typeof document.hasFocus === 'function' ? document.hasFocus() : true,
    game: false,
  };
  const isHeld = () => document.hidden || !watch.active || watch.game;
  let held = isHeld();
  const onHold = [];
  function watchChanged() {
    const now = isHeld();
    if (now === held) return;
    held = now;
    for (const fn of onHold) fn(held);
    window.dispatchEvent(new CustomEvent('ambience-hold', { detail: { held } }));
  }
  // Element focus changes reach the window too (capture); only the window's own count.
  window.addEventListener('focus', (ev) => {
    if (ev.target !== window) return;
    watch.active = true;
    watchChanged();
  });
  window.addEventListener('blur', (ev) => {
    if (ev.target !== window) return;
    watch.active = false;
    watchChanged();
  });
  window.addEventListener('fivem-state', (ev) => {
    watch.game = !!(ev.detail && ev.detail.running);
    watchChanged();
  });
  document.addEventListener('visibilitychange', watchChanged);
  // The other screens' timers ask too (app.js slows its tick while held).
  window.ambienceHeld = () => held;

  const canvas = document.getElementById('cv');
  const ctx = canvas && canvas.getContext ? canvas.getContext('2d') : null;
  if (!ctx) return;

  const host = window.__ovkHost;
  const light = !!host && host.ambience === 'light';
  document.documentElement.classList.toggle('ambience-light', light);

  const dpr = Math.min(window.devicePixelRatio || 1, MAX_DPR);
  canvas.width = Math.round(W * dpr);
  canvas.height = Math.round(H * dpr);
  const amberSprite = sprite(240, 178, 90);
  const tealSprite = sprite(134, 227, 211);
  const flies = makeSwarm();

  const target = { x: 0, y: 0 };
  const offset = { x: 0, y: 0 };
  const clamp = (v) => Math.max(-1, Math.min(1, v));
  window.addEventListener(
    'pointermove',
    (ev) => {
      const r = canvas.getBoundingClientRect();
      const w = r.width || W;
      const h = r.height || H;
      target.x = clamp(((ev.clientX - r.left) / w) * 2 - 1);
      target.y = clamp(((ev.clientY - r.top) / h) * 2 - 1);
    },
    { passive: true },
  );

  // The swarm moves in steps of a 60 Hz frame, whatever the display's rate,
  // and is drawn only as often as drifting glows need: every step it moves
  // under a pixel and a half, so half of them are never missed, while each
  // drawn frame costs the whole window a recomposite (in software on
  // machines without a GPU). Drawn on the CPU, each frame repaints the whole
  // band the swarm flies in, so the light tier draws every fourth step.
  const STEP_MS = 1000 / 60;
  const DRAW_MS = light ? 1000 / 15 : 1000 / 30;
  // After a long stall (a busy machine, a debugger) the swarm goes on from
  // where it stood instead of racing through the missed steps.
  const MAX_STEPS = 8;

  // The swarm's own clock: steps taken. It stands while the motion is held,
  // so the swarm goes on from where it stopped, and a given swarm time shows
  // the same picture in every tier.
  let steps = 0;
  const swarmTime = () => steps / 60;

  function step() {
    steps++;
    const t = swarmTime();
    offset.x += (target.x - offset.x) * 0.04;
    offset.y += (target.y - offset.y) * 0.04;
    for (const f of flies) {
      f.angle += Math.sin(t * 0.5 + f.phase) * 0.03;
      f.x += Math.cos(f.angle) * f.speed * (1 + 4 * boost);
      f.y += Math.sin(f.angle) * f.speed * 0.6 - 1.5 * boost;
      if (f.x < -20) f.x = 1300;
      else if (f.x > 1300) f.x = -20;
      if (f.y < 300) f.y = 700;
      else if (f.y > 720) f.y = 320;
    }
    boost *= 0.97;
  }

  // ------------------------------------------------ light tier: one picture

  // The vignette of style.css (.vignette), as numbers: a radial darkening
  // (ellipse 120 % x 90 % at 40 % / 35 %, clear to 45 %) and a bottom-up one
  // (clear from 42 % of the height), both of one colour.
  const VIGNETTE = { rgb: [4, 8, 7], cx: 0.4, cy: 0.35, rx: 1.2, ry: 0.9, clear: 0.45, edge: 0.75, bottom: 0.92, reach: 0.42 };
  const BOARD_BLUR = 8; // the board's backdrop blur, px
  const NIGHT = [7, 13, 11];
  const BOARD_TINT = 0.55; // the board's night background

  // What part of a firefly's light the vignette lets through where it is:
  // folded into the painting, the vignette no longer lies over the swarm.
  function throughVignette(x, y) {
    const v = VIGNETTE;
    const dx = (x - v.cx * W) / (v.rx * W);
    const dy = (y - v.cy * H) / (v.ry * H);
    const d = Math.sqrt(dx * dx + dy * dy);
    const radial = v.edge * Math.min(1, Math.max(0, (d - v.clear) / (1 - v.clear)));
    const linear = v.bottom * Math.min(1, Math.max(0, 1 - (H - y) / H / v.reach));
    return (1 - radial) * (1 - linear);
  }

  // The painting as the window root shows it (centred, scaled to cover),
  // with the vignette over it, at the canvas's backing size.
  function paintBackdrop(img) {
    const c = document.createElement('canvas');
    c.width = canvas.width;
    c.height = canvas.height;
    const x = c.getContext('2d');
    x.setTransform(dpr, 0, 0, dpr, 0, 0);
    x.imageSmoothingQuality = 'high';
    x.fillStyle = `rgb(${NIGHT})`;
    x.fillRect(0, 0, W, H);
    const scale = Math.max(W / img.naturalWidth, H / img.naturalHeight);
    const iw = img.naturalWidth * scale;
    const ih = img.naturalHeight * scale;
    x.drawImage(img, (W - iw) / 2, (H - ih) / 2, iw, ih);
    const v = VIGNETTE;
    const clear = `rgba(${v.rgb},0)`;
    x.save();
    x.translate(v.cx * W, v.cy * H);
    x.scale(v.rx * W, v.ry * H);
    const radial = x.createRadialGradient(0, 0, 0, 0, 0, 1);
    radial.addColorStop(v.clear, clear);
    radial.addColorStop(1, `rgba(${v.rgb},${v.edge})`);
    x.fillStyle = radial;
    x.fillRect(-v.cx / v.rx, (-v.cy * H) / (v.ry * H), 1 / v.rx, 1 / v.ry);
    x.restore();
    const linear = x.createLinearGradient(0, H, 0, H * (1 - v.reach));
    linear.addColorStop(0, `rgba(${v.rgb},${v.bottom})`);
    linear.addColorStop(1, clear);
    x.fillStyle = linear;
    x.fillRect(0, 0, W, H);
    return c;
  }

  // Three box blurs in a row come within a few per cent of a Gaussian of
  // the given deviation; edges mirror, as a backdrop filter samples only
  // what lies under the element.
  function boxSizes(sigma) {
    const ideal = Math.sqrt((12 * sigma * sigma) / 3 + 1);
    let lo = Math.floor(ideal);
    if (lo % 2 === 0) lo--;
    const hi = lo + 2;
    const m = Math.round((12 * sigma * sigma - 3 * lo * lo - 12 * lo - 9) / (-4 * lo - 4));
    return [0, 1, 2].map((i) => (i < m ? lo : hi));
  }
  function blurPass(src, dst, w, h, r, horizontal) {
    const len = horizontal ? w : h;
    const lines = horizontal ? h : w;
    const at = (line, i) => {
      const k = i < 0 ? -i - 1 : i >= len ? 2 * len - i - 1 : i;
      return (horizontal ? line * w + k : k * w + line) * 4;
    };
    const n = 2 * r + 1;
    for (let line = 0; line < lines; line++) {
      for (let ch = 0; ch < 3; ch++) {
        let sum = 0;
        for (let i = -r; i <= r; i++) sum += src[at(line, i) + ch];
        for (let i = 0; i < len; i++) {
          dst[at(line, i) + ch] = sum / n;
          sum += src[at(line, i + r + 1) + ch] - src[at(line, i - r) + ch];
        }
      }
    }
  }
  function blurred(image, sigma) {
    const { width: w, height: h } = image;
    let a = new Float32Array(image.data);
    let b = new Float32Array(a.length);
    for (const size of boxSizes(sigma)) {
      const r = (size - 1) / 2;
      blurPass(a, b, w, h, r, true);
      blurPass(b, a, w, h, r, false);
    }
    const out = new ImageData(w, h);
    for (let i = 0; i < out.data.length; i += 4) {
      for (let ch = 0; ch < 3; ch++) out.data[i + ch] = a[i + ch] * (1 - BOARD_TINT) + NIGHT[ch] * BOARD_TINT;
      out.data[i + 3] = 255;
    }
    return out;
  }

  // Light tier, once the painting is there: the canvas holds the painting,
  // the vignette and, under the news board, a blurred still of them; the
  // style sheet then drops the root's painting, the vignette layer and the
  // board's live backdrop blur (class ambience-folded).
  const board = document.querySelector('.board');
  let backdrop = null; // painting + vignette
  let base = null; // backdrop + the board's still: what lies under the swarm
  let boardBox = null; // the still's box, backing pixels

  function boardRect() {
    if (!board) return null;
    const r = board.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0)) return null;
    const c = canvas.getBoundingClientRect();
    const x = Math.round((r.left - c.left) * dpr);
    const y = Math.round((r.top - c.top) * dpr);
    return [x, y, Math.round((r.right - c.left) * dpr) - x, Math.round((r.bottom - c.top) * dpr) - y];
  }

  function buildBase() {
    const x = base.getContext('2d');
    x.drawImage(backdrop, 0, 0);
    boardBox = boardRect();
    if (!boardBox) return;
    const [bx, by, bw, bh] = boardBox;
    const under = backdrop.getContext('2d').getImageData(bx, by, bw, bh);
    x.putImageData(blurred(under, BOARD_BLUR * dpr), bx, by);
  }

  async function fold() {
    const img = new Image();
    img.src = 'assets/senmire-forest.png';
    try {
      await img.decode();
    } catch (_) {
      return; // no painting: the style sheet's layers stay as they are
    }
    backdrop = paintBackdrop(img);
    base = document.createElement('canvas');
    base.width = canvas.width;
    base.height = canvas.height;
    buildBase();
    document.documentElement.classList.add('ambience-folded');
    drawAll();
    if (board && typeof ResizeObserver === 'function') {
      // The board grows with the news and goes with the home tab.
      new ResizeObserver(() => {
        const now = boardRect();
        if (String(now) === String(boardBox)) return;
        buildBase();
        drawAll();
      }).observe(board);
    }
  }

  // Light tier: the seal's rune ring as one picture. Drawn as text, each of
  // its runes is laid out and rasterised anew at every turn of the ring; a
  // picture of them turns for the price of one image. The ring's own
  // circles and runes stay in place, unseen (class ambience-ring).
  async function flattenRing() {
    const ring = document.querySelector('.seal-ring');
    const runes = ring && ring.querySelector('.seal-runes');
    if (!runes) return;
    if (document.fonts && document.fonts.ready) await document.fonts.ready;
    const box = ring.viewBox.baseVal;
    const c = document.createElement('canvas');
    c.width = Math.round(box.width * dpr);
    c.height = Math.round(box.height * dpr);
    const x = c.getContext('2d');
    x.scale(c.width / box.width, c.height / box.height);
    for (const circle of ring.querySelectorAll('circle')) {
      const cs = getComputedStyle(circle);
      x.beginPath();
      x.arc(circle.cx.baseVal.value, circle.cy.baseVal.value, circle.r.baseVal.value, 0, 2 * Math.PI);
      x.strokeStyle = cs.stroke;
      x.lineWidth = parseFloat(cs.strokeWidth) || 1;
      x.stroke();
    }
    const rs = getComputedStyle(runes);
    x.font = `${rs.fontStyle} ${rs.fontWeight} ${rs.fontSize} ${rs.fontFamily}`;
    x.fillStyle = rs.fill;
    x.textAlign = 'center';
    for (const t of runes.querySelectorAll('text')) {
      x.save();
      const list = t.transform.baseVal;
      for (let i = 0; i < list.numberOfItems; i++) {
        const m = list.getItem(i).matrix;
        x.transform(m.a, m.b, m.c, m.d, m.e, m.f);
      }
      x.fillText(t.textContent, t.x.baseVal.getItem(0).value, t.y.baseVal.getItem(0).value);
      x.restore();
    }
    ring.style.backgroundImage = `url(${c.toDataURL()})`;
    document.documentElement.classList.add('ambience-ring');
  }

  // ------------------------------------------------------------- drawing

  // Only what the last frame drew is cleared: the sprites' previous boxes, in
  // backing-store pixels and rounded outwards, so the canvas reports (and the
  // compositor redraws) two dozen small boxes instead of the whole window.
  // Clearing every old box before drawing any new sprite leaves the canvas as
  // a full clear would. Folded, "clearing" puts back what lies under the swarm.
  const drawn = flies.map(() => null);

  function draw() {
    const t = swarmTime();
    const dx = -offset.x * PARALLAX_X;
    const dy = -offset.y * PARALLAX_Y;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    for (const box of drawn) {
      if (!box) continue;
      if (base) ctx.drawImage(base, box[0], box[1], box[2], box[3], box[0], box[1], box[2], box[3]);
      else ctx.clearRect(box[0], box[1], box[2], box[3]);
    }
    if (base && boardBox) {
      // Under the board the still stands for whatever was there.
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, 0, canvas.width, canvas.height);
      ctx.rect(boardBox[0], boardBox[1], boardBox[2], boardBox[3]);
      ctx.clip('evenodd');
    }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    for (let i = 0; i < flies.length; i++) {
      const f = flies[i];
      const cx = f.x + dx;
      const cy = f.y + dy;
      const x = cx - DRAW_SIZE / 2;
      const y = cy - DRAW_SIZE / 2;
      let alpha = 0.3 + 0.7 * Math.max(0, Math.sin(2 * t + f.phase));
      if (base) alpha *= throughVignette(cx, cy);
      ctx.globalAlpha = alpha;
      ctx.drawImage(f.amber ? amberSprite : tealSprite, x, y, DRAW_SIZE, DRAW_SIZE);
      const left = Math.floor(x * dpr) - 1;
      const top = Math.floor(y * dpr) - 1;
      drawn[i] = [left, top, Math.ceil((x + DRAW_SIZE) * dpr) + 1 - left, Math.ceil((y + DRAW_SIZE) * dpr) + 1 - top];
    }
    ctx.globalAlpha = 1;
    if (base && boardBox) ctx.restore();
  }

  // The whole canvas anew (the folded picture has just changed).
  function drawAll() {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (base) ctx.drawImage(base, 0, 0);
    else ctx.clearRect(0, 0, canvas.width, canvas.height);
    drawn.fill(null);
    if (steps > 0) draw();
  }

  // The page's endless style animations (the seal's rune ring, the status
  // dots' pulse) stand paused in the style sheet and are stepped here, in the
  // frame the swarm is drawn: left running, each would force a recomposite
  // of the whole window at the display's rate, and they hold with the swarm.
  // Each keeps its own progress, so a new speed (the ring turns faster under
  // the pointer) goes on from where it stood. Transitions, short by nature,
  // run as they are.
  //
  // Drawn on the CPU, a frame repaints one box around everything that changed
  // in it: a dot high above the swarm (the title bar's online dot) would
  // stretch the swarm's box over most of the window. In the light tier what
  // lies above the swarm's band steps in a frame of its own, half-way between
  // two swarm frames, by the time the swarm frames took meanwhile.
  const BAND_TOP = 300 - DRAW_SIZE / 2 - PARALLAX_Y;
  const progress = new WeakMap();
  const above = new WeakMap();
  let owedAbove = 0;
  function isAbove(a) {
    const el = a.effect && a.effect.target;
    if (!light || !el || typeof el.getBoundingClientRect !== 'function') return false;
    let v = above.get(a);
    if (v === undefined) {
      // The window never reflows, so where an element stands is read once.
      const r = el.getBoundingClientRect();
      v = r.height > 0 && r.bottom < BAND_TOP;
      above.set(a, v);
    }
    return v;
  }
  // part: 'band' steps what lies in the swarm's band and owes the rest the
  // time; 'above' pays what is owed to the rest.
  function stepStyleAnimations(ms, part = 'band') {
    if (typeof document.getAnimations !== 'function') return;
    if (part === 'band' && light) owedAbove += ms;
    for (const a of document.getAnimations()) {
      const timing = a.effect && a.effect.getComputedTiming ? a.effect.getComputedTiming() : null;
      if (!timing || timing.iterations !== Infinity || !(timing.duration > 0)) continue;
      if (isAbove(a) !== (part === 'above')) continue;
      const by = part === 'above' ? owedAbove : ms;
      let p = progress.get(a);
      if (p === undefined) p = (Number(a.currentTime) || 0) / timing.duration;
      // Played by someone else (a script showing the window): ours again.
      if (a.playState !== 'paused') a.pause();
      p = (p + by / timing.duration) % 1;
      progress.set(a, p);
      a.currentTime = p * timing.duration;
    }
    if (part === 'above') owedAbove = 0;
  }

  // Time of the last step taken, and of the last frame drawn; null after a
  // start or a hold, when the next frame sets the pace anew.
  let stepAt = null;
  let drawnAt = -Infinity;

  function frame(nowMs) {
    // Half-way to the next swarm frame, what lies above the band catches up.
    if (owedAbove > 0 && nowMs - drawnAt >= DRAW_MS / 2 - STEP_MS / 2) stepStyleAnimations(0, 'above');
    if (stepAt === null) {
      stepAt = nowMs;
      // The very first frame takes one step and is drawn at once; after a
      // hold the swarm simply goes on from its last frame.
      if (steps > 0) return;
      step();
      drawnAt = nowMs;
      draw();
      stepStyleAnimations(0);
      return;
    }
    // The display may tick faster than the swarm is drawn; a frame slightly
    // early still counts, or a 60 Hz display would draw at 20 Hz.
    if (nowMs - drawnAt < DRAW_MS - STEP_MS / 2) return;
    const due = Math.min(MAX_STEPS, Math.floor((nowMs - stepAt) / STEP_MS + 0.5));
    if (due < 1) return;
    for (let k = 0; k < due; k++) {
      stepAt += STEP_MS;
      step();
    }
    if (nowMs - stepAt > STEP_MS * MAX_STEPS) stepAt = nowMs;
    drawnAt = nowMs;
    draw();
    stepStyleAnimations(due * STEP_MS);
  }

  const reduced = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  let raf = 0;
  let gate = 0;

  // The display's frames the light tier has nothing to do in still cost a
  // wake-up and a pass of the engine's rendering each; it asks for a frame
  // only a moment before the one where something is due, and the display's
  // next tick lands on it.
  function nextDue() {
    let t = Math.max(drawnAt + DRAW_MS - STEP_MS / 2, stepAt + STEP_MS / 2);
    if (owedAbove > 0) t = Math.min(t, drawnAt + DRAW_MS / 2 - STEP_MS / 2);
    return t;
  }

  function ask(nowMs) {
    const wait = light && stepAt !== null ? nextDue() - nowMs - 1 : 0;
    if (wait > 0) {
      gate = setTimeout(() => {
        gate = 0;
        raf = requestAnimationFrame(loop);
      }, wait);
    } else {
      raf = requestAnimationFrame(loop);
    }
  }

  function loop(ts) {
    raf = 0;
    frame(ts);
    if (shouldRun()) ask(ts);
  }

  // The first frame is drawn whatever happens (a still swarm behind the
  // game, or with reduced motion); then frames come only while someone
  // watches. A hidden page gets no frames at all.
  function shouldRun() {
    if (document.hidden) return false;
    if (steps === 0) return true;
    if (reduced && reduced.matches) return false;
    return !held;
  }

  function wake() {
    if (!raf && !gate && shouldRun()) raf = requestAnimationFrame(loop);
  }

  function sleep() {
    if (raf) cancelAnimationFrame(raf);
    raf = 0;
    clearTimeout(gate);
    gate = 0;
    stepAt = null;
    // Held, everything stands at the same time as the swarm.
    if (owedAbove > 0) stepStyleAnimations(0, 'above');
  }

  const rethink = () => (shouldRun() ? wake() : sleep());
  onHold.push(rethink);
  // Shown again while still held: a first frame may still be owed.
  document.addEventListener('visibilitychange', rethink);
  if (reduced && reduced.addEventListener) {
    reduced.addEventListener('change', rethink);
  }
  if (light) {
    fold();
    flattenRing();
  }
  wake();
})();
