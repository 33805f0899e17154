// Fireflies over the forest painting. The swarm comes from a fixed seed so the
// launcher opens on the same picture every time; sceneBoost lets the home
// screen make it rise and race for a moment.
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

  const canvas = document.getElementById('cv');
  const ctx = canvas && canvas.getContext ? canvas.getContext('2d') : null;
  if (!ctx) return;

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
  // machines without a GPU).
  const STEP_MS = 1000 / 60;
  const DRAW_MS = 1000 / 30;
  // After a long stall (a busy machine, a debugger) the swarm goes on from
  // where it stood instead of racing through the missed steps.
  const MAX_STEPS = 8;

  function step(t) {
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

  // Only what the last frame drew is cleared: the sprites' previous boxes, in
  // backing-store pixels and rounded outwards, so the canvas reports (and the
  // compositor redraws) two dozen small boxes instead of the whole window.
  // Clearing every old box before drawing any new sprite leaves the canvas as
  // a full clear would.
  const drawn = flies.map(() => null);

  function draw(t) {
    const dx = -offset.x * PARALLAX_X;
    const dy = -offset.y * PARALLAX_Y;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    for (const box of drawn) if (box) ctx.clearRect(box[0], box[1], box[2], box[3]);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    for (let i = 0; i < flies.length; i++) {
      const f = flies[i];
      const x = f.x + dx - DRAW_SIZE / 2;
      const y = f.y + dy - DRAW_SIZE / 2;
      ctx.globalAlpha = 0.3 + 0.7 * Math.max(0, Math.sin(2 * t + f.phase));
      ctx.drawImage(f.amber ? amberSprite : tealSprite, x, y, DRAW_SIZE, DRAW_SIZE);
      const left = Math.floor(x * dpr) - 1;
      const top = Math.floor(y * dpr) - 1;
      drawn[i] = [left, top, Math.ceil((x + DRAW_SIZE) * dpr) + 1 - left, Math.ceil((y + DRAW_SIZE) * dpr) + 1 - top];
    }
    ctx.globalAlpha = 1;
  }

  // The page's endless style animations (the seal's rune ring, the status
  // dots' pulse) are stepped here, in the frame the swarm is drawn, instead
  // of running on their own: left running, each forces a recomposite of the
  // whole window at the display's rate. Each keeps its own progress, so a
  // new speed (the ring turns faster under the pointer) goes on from where
  // it stood. Transitions, short by nature, run as they are.
  const progress = new WeakMap();
  function stepStyleAnimations(ms) {
    if (typeof document.getAnimations !== 'function') return;
    for (const a of document.getAnimations()) {
      const timing = a.effect && a.effect.getComputedTiming ? a.effect.getComputedTiming() : null;
      if (!timing || timing.iterations !== Infinity || !(timing.duration > 0)) continue;
      let p = progress.get(a);
      if (p === undefined) {
        if (a.playState === 'running') a.pause();
        else if (a.playState !== 'paused') continue;
        p = (Number(a.currentTime) || 0) / timing.duration;
      } else if (a.playState !== 'paused') {
        // Played again by someone else (a script showing the window): ours.
        a.pause();
      }
      p = (p + ms / timing.duration) % 1;
      progress.set(a, p);
      a.currentTime = p * timing.duration;
    }
  }

  // Time of the last step taken, and of the last frame drawn.
  let stepAt = null;
  let drawnAt = -Infinity;

  function frame(nowMs) {
    let elapsed = 0;
    if (stepAt === null) {
      // The first frame: one step, drawn at once.
      stepAt = nowMs;
      step(nowMs / 1000);
    } else {
      // The display may tick faster than the swarm is drawn; a frame slightly
      // early still counts, or a 60 Hz display would draw at 20 Hz.
      if (nowMs - drawnAt < DRAW_MS - STEP_MS / 2) return;
      const due = Math.min(MAX_STEPS, Math.floor((nowMs - stepAt) / STEP_MS + 0.5));
      if (due < 1) return;
      for (let k = 0; k < due; k++) {
        stepAt += STEP_MS;
        step(stepAt / 1000);
      }
      elapsed = due * STEP_MS;
      if (nowMs - stepAt > STEP_MS * MAX_STEPS) stepAt = nowMs;
    }
    drawnAt = nowMs;
    draw(stepAt / 1000);
    stepStyleAnimations(elapsed);
  }

  const reduced = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  let raf = 0;
  let drawnOnce = false;

  function loop(ts) {
    raf = 0;
    frame(ts);
    drawnOnce = true;
    if (shouldRun()) raf = requestAnimationFrame(loop);
  }

  // Reduced motion: the first frame only. Hidden window: no frames at all.
  function shouldRun() {
    if (document.hidden) return false;
    if (reduced && reduced.matches) return !drawnOnce;
    return true;
  }

  function wake() {
    if (!raf && shouldRun()) raf = requestAnimationFrame(loop);
  }

  function sleep() {
    if (raf) cancelAnimationFrame(raf);
    raf = 0;
    // Shown again, the swarm goes on from where it stood.
    stepAt = null;
  }

  document.addEventListener('visibilitychange', () => (document.hidden ? sleep() : wake()));
  if (reduced && reduced.addEventListener) {
    reduced.addEventListener('change', () => (reduced.matches ? sleep() : wake()));
  }
  wake();
})();
