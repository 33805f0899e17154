// Music, click tone, fireflies and the mod check against a scripted host,
// with a paused clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser, servePage, ok, fail, deferred, SCREEN_SCRIPTS } from './lib/harness.mjs';
import { T0, open, closeAfter, until, untilText, text, click, silentWav, statusDoc, statusAnswer, config } from './home-fixtures.mjs';

let browser;
let site; // the music is a short silent track so that playback really starts
let brokenMusic; // the music file is missing
before(async () => {
  browser = await startBrowser();
  site = await servePage({ routes: { '/assets/ambience.mp3': { type: 'audio/mpeg', body: silentWav(2) } } });
  brokenMusic = await servePage({ routes: { '/assets/ambience.mp3': { status: 404, body: 'not found' } } });
});
after(async () => {
  await browser?.close();
  await site?.close();
  await brokenMusic?.close();
});

// Reduced motion (one firefly frame) unless a test is about the motion:
// moving the fake clock by seconds then stays cheap.
async function withPage(opts, fn, on = site) {
  await closeAfter(await open(browser, on, { waitFor: 'fivem:info', reducedMotion: true, ...opts }), fn);
}

// The current times of the endless style animations (the ring and the dots).
const styleTimes = (s) =>
  s.page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a.effect.getComputedTiming().iterations === Infinity)
      .map((a) => Math.round(a.currentTime)),
  );

const music = (s) =>
  s.page.evaluate(() => {
    const a = document.getElementById('launcherMusic');
    const t = document.getElementById('musicToggle');
    return {
      playing: !a.paused,
      muted: a.muted,
      label: t.getAttribute('aria-label'),
      title: t.title,
      pressed: t.getAttribute('aria-pressed'),
      disabled: t.disabled,
      waves: t.querySelectorAll('svg path').length, // speaker + two waves, or speaker + cross
    };
  });

const PLAYING = { playing: true, muted: false, label: 'Matikan musik', title: 'Matikan musik', pressed: 'true', disabled: false, waves: 3 };
const OFF = { playing: false, muted: true, label: 'Nyalakan musik', title: 'Nyalakan musik', pressed: 'false', disabled: false, waves: 2 };
// Off because nothing started it yet (not muted by a stop).
const IDLE = { ...OFF, muted: false };

async function musicIs(s, want, what) {
  let last;
  await until(async () => {
    last = await music(s);
    return Object.entries(want).every(([k, v]) => last[k] === v);
  }, `${what}: ${JSON.stringify(want)} (last ${JSON.stringify(last)})`);
}

const setMusicCalls = (s) => s.callsTo('prefs:setMusic').map((c) => c.args);

test('music preference: the host wins when it has a value, else it learns the local one', async () => {
  const cases = [
    { name: 'first start', host: { enabled: true, stored: false }, local: null, want: PLAYING, sent: [[true]] },
    { name: 'local off, host empty', host: { enabled: true, stored: false }, local: 'false', want: IDLE, sent: [[false]] },
    { name: 'host off, local on', host: { enabled: false, stored: true }, local: 'true', want: OFF, sent: [] },
    { name: 'host on, local off', host: { enabled: true, stored: true }, local: 'false', want: PLAYING, sent: [] },
    { name: 'host refuses', host: null, local: 'false', want: IDLE, sent: [] },
  ];
  for (const c of cases) {
    const answer = c.host ? () => ok(c.host) : () => fail('Pengaturan rusak');
    await withPage({ local: c.local, hostOver: { 'prefs:music': answer } }, async (s) => {
      await musicIs(s, c.want, c.name);
      await s.clock.runFor(10000);
      assert.deepEqual(await music(s), c.want, c.name);
      assert.deepEqual(setMusicCalls(s), c.sent, c.name);
      assert.deepEqual(s.callsTo('prefs:music')[0].raw, [], 'asked with no arguments');
    });
  }
});

test('a toggle while the host\'s answer is on its way stands; the late answer is ignored', async () => {
  const pref = deferred();
  await withPage({ local: 'false', hostOver: { 'prefs:music': () => pref.promise }, waitFor: 'prefs:music' }, async (s) => {
    await musicIs(s, IDLE, 'off from local storage');
    await click(s, '#musicToggle');
    await musicIs(s, PLAYING, 'on by the user');
    pref.resolve(ok({ enabled: false, stored: true }));
    await until(() => s.callsTo('fivem:info').length > 0, 'boot went on');
    await s.clock.runFor(6000);
    assert.deepEqual(await music(s), PLAYING);
    assert.deepEqual(setMusicCalls(s), [[true]]);
    assert.equal(await s.page.evaluate(() => localStorage.getItem('ovk.musicEnabled')), 'true');
    // Off again: remembered in both places.
    await click(s, '#musicToggle');
    await musicIs(s, OFF, 'off by the user');
    await until(() => setMusicCalls(s).length === 2);
    assert.deepEqual(setMusicCalls(s), [[true], [false]]);
    assert.equal(await s.page.evaluate(() => localStorage.getItem('ovk.musicEnabled')), 'false');
  });
});

test('FiveM running at start: toggle locked and silent; after FiveM closes it stays off until pressed', async () => {
  let running = true;
  await withPage({ hostOver: { 'fivem:info': () => ok({ path: '/games/FiveM.app', running }) } }, async (s) => {
    const locked = { playing: false, label: 'Musik dijeda karena FiveM aktif', title: 'Musik dijeda karena FiveM aktif', pressed: 'false', disabled: true };
    await musicIs(s, locked, 'locked');
    await s.clock.runFor(4999);
    assert.equal(s.callsTo('fivem:info').length, 1);
    running = false;
    await s.clock.runFor(1);
    await until(() => s.callsTo('fivem:info').length === 2);
    await musicIs(s, OFF, 'unlocked but off');
    await s.clock.runFor(15000);
    assert.deepEqual(await music(s), OFF);
    assert.deepEqual(setMusicCalls(s), [], 'a stop for the game is not remembered');
    await click(s, '#musicToggle');
    await musicIs(s, PLAYING, 'on again');
    assert.deepEqual(setMusicCalls(s), [[true]]);
  });
});

test('a connect silences the music at once, without touching the stored choice', async () => {
  await withPage({ hostOver: { 'server:status': () => statusAnswer(statusDoc()) } }, async (s) => {
    await musicIs(s, PLAYING, 'playing');
    await click(s, '#seal');
    await until(() => s.callsTo('gate:connect').length === 1);
    await musicIs(s, OFF, 'silenced');
    // Other buttons do not bring it back; only the toggle does.
    await click(s, '#btnMin');
    await s.clock.runFor(5000);
    assert.deepEqual(await music(s), OFF);
    assert.deepEqual(setMusicCalls(s), []);
  });
});

test('FiveM starting later stops the music on the next check', async () => {
  let running = false;
  await withPage({ hostOver: { 'fivem:info': () => ok({ path: null, running }) } }, async (s) => {
    await musicIs(s, PLAYING, 'playing');
    running = true;
    await s.clock.runFor(5000);
    await musicIs(s, { playing: false, muted: true, disabled: true, label: 'Musik dijeda karena FiveM aktif' }, 'stopped for the game');
  });
});

test('hidden while the music plays: the FiveM check goes on, so a game started meanwhile still silences it', async () => {
  let running = false;
  await withPage(
    {
      hostOver: { 'fivem:info': () => ok({ path: null, running }) },
      beforeGoto: fakeVisibility,
    },
    async (s) => {
      await musicIs(s, PLAYING, 'playing');
      await s.page.evaluate(() => window.setHidden(true));
      running = true;
      await s.clock.runFor(5000);
      await musicIs(s, { playing: false, muted: true, disabled: true, label: 'Musik dijeda karena FiveM aktif' }, 'stopped for the game while hidden');
      // Silent and hidden now: the checks rest until the window shows.
      const checks = s.callsTo('fivem:info').length;
      await s.clock.runFor(20000);
      assert.equal(s.callsTo('fivem:info').length, checks);
      running = false;
      await s.page.evaluate(() => window.setHidden(false));
      await musicIs(s, { playing: false, disabled: false, label: 'Nyalakan musik' }, 'game closed, seen on show');
    },
  );
});

test('a refused autoplay starts with the first click on any button', async () => {
  await withPage(
    {
      beforeGoto: (s) =>
        s.page.addInitScript(() => {
          const play = HTMLMediaElement.prototype.play;
          let refused = false;
          HTMLMediaElement.prototype.play = function () {
            if (!refused) {
              refused = true;
              return Promise.reject(new DOMException('no gesture yet', 'NotAllowedError'));
            }
            return play.call(this);
          };
        }),
    },
    async (s) => {
      await until(() => s.callsTo('fivem:info').length > 0);
      await musicIs(s, IDLE, 'refused');
      await click(s, '#btnMin');
      await musicIs(s, PLAYING, 'started by the click');
      assert.equal(s.callsTo('win:minimize').length, 1);
    },
  );
});

test('a music file that cannot load says so on the toggle', async () => {
  await withPage(
    {},
    async (s) => {
      await musicIs(s, { playing: false, label: 'Musik gagal dimuat', pressed: 'false', disabled: false }, 'load error');
    },
    brokenMusic,
  );
});

test('click tone: one falling sine blip per click; a broken sound device never blocks the button', async () => {
  await withPage(
    {
      beforeGoto: (s) =>
        s.page.addInitScript(() => {
          window.tones = [];
          const Real = window.AudioContext;
          window.AudioContext = class extends Real {
            createOscillator() {
              const o = super.createOscillator();
              const tone = { type: null, freq: [], stop: null };
              window.tones.push(tone);
              const f = o.frequency;
              const set = f.setValueAtTime.bind(f);
              const ramp = f.exponentialRampToValueAtTime.bind(f);
              f.setValueAtTime = (v, t) => (tone.freq.push(['set', v, t]), set(v, t));
              f.exponentialRampToValueAtTime = (v, t) => (tone.freq.push(['exp', v, t]), ramp(v, t));
              const stop = o.stop.bind(o);
              o.stop = (t) => ((tone.stop = t), stop(t));
              queueMicrotask(() => (tone.type = o.type));
              return o;
            }
          };
        }),
    },
    async (s) => {
      await click(s, '#btnMin');
      await click(s, '[data-tab="gate"]');
      const tones = await s.page.evaluate(() => window.tones);
      assert.equal(tones.length, 2);
      // Times relative to the tone's own start.
      const t0 = tones[0].freq[0][2];
      const rel = (t) => +(t - t0).toFixed(3);
      const tone = { type: tones[0].type, freq: tones[0].freq.map(([k, v, t]) => [k, v, rel(t)]), stop: rel(tones[0].stop) };
      assert.deepEqual(tone, { type: 'sine', freq: [['set', 880, 0], ['exp', 540, 0.085]], stop: 0.11 });
    },
  );
  await withPage(
    {
      beforeGoto: (s) =>
        s.page.addInitScript(() => {
          window.AudioContext = class {
            constructor() {
              throw new Error('no sound device');
            }
          };
        }),
    },
    async (s) => {
      await click(s, '#btnMin');
      await until(() => s.callsTo('win:minimize').length === 1, 'the button still acts');
    },
  );
});

// --------------------------------------------------------------- fireflies

// Park–Miller with seed 7: where each firefly starts and its colour, then
// where the rules move it in `steps` 60 Hz steps (step k at t = k / 60 s),
// with no boost and the pointer in the middle of the stage.
function swarmAfter(steps = 0) {
  let state = 7;
  const draw = () => (state = (state * 16807) % 2147483647) / 2147483647;
  const out = [];
  for (let i = 0; i < 24; i++) {
    const x = draw() * 1280;
    const y = 360 + draw() * 340;
    const angle = draw() * 6;
    const speed = 0.2 + draw() * 0.5;
    const phase = draw() * 6;
    out.push({ x, y, angle, speed, phase, amber: draw() < 0.7 });
  }
  for (let k = 1; k <= steps; k++) {
    const t = k / 60;
    for (const f of out) {
      f.angle += Math.sin(t * 0.5 + f.phase) * 0.03;
      f.x += Math.cos(f.angle) * f.speed;
      f.y += Math.sin(f.angle) * f.speed * 0.6;
      if (f.x < -20) f.x = 1300;
      else if (f.x > 1300) f.x = -20;
      if (f.y < 300) f.y = 700;
      else if (f.y > 720) f.y = 320;
    }
  }
  for (const f of out) f.opacity = 0.3 + 0.7 * Math.max(0, Math.sin((2 * steps) / 60 + f.phase));
  return out;
}
const seededSwarm = () => swarmAfter(0);
// Fireflies that another one overlaps (glows add up) or that sit at the
// edge of the stage are left out where a test looks at single glows.
const alone = (swarm, f) =>
  f.x > 14 && f.x < 1266 && f.y < 706 && !swarm.some((g) => g !== f && Math.hypot(g.x - f.x, g.y - f.y) < 30);

const canvasSnapshot = (s) =>
  s.page.evaluate(() => {
    const c = document.getElementById('cv');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let mass = 0;
    let sx = 0;
    let sy = 0;
    let hash = 0;
    const cols = new Array(c.width).fill(0);
    const rows = new Array(c.height).fill(0);
    for (let i = 3; i < d.length; i += 4) {
      const a = d[i];
      if (!a) continue;
      const p = (i - 3) / 4;
      const x = p % c.width;
      const y = Math.floor(p / c.width);
      mass += a;
      sx += a * x;
      sy += a * y;
      cols[x] += a;
      rows[y] += a;
      hash = (hash * 31 + d[i - 3] * 7 + d[i - 2] * 11 + d[i - 1] * 13 + a + p) >>> 0;
    }
    return { width: c.width, height: c.height, mass, cx: sx / mass, cy: sy / mass, hash, cols, rows };
  });

// The brightest pixel within 6 px of a place (a firefly moves up to a few
// pixels in the first frame).
const brightest = (s, x, y) =>
  s.page.evaluate(
    ([px, py]) => {
      const d = document.getElementById('cv').getContext('2d').getImageData(px - 6, py - 6, 13, 13).data;
      let best = [0, 0, 0, 0];
      for (let i = 0; i < d.length; i += 4) if (d[i + 3] > best[3]) best = [d[i], d[i + 1], d[i + 2], d[i + 3]];
      return best;
    },
    [Math.round(x), Math.round(y)],
  );

test('reduced motion: the seeded swarm stands still', async () => {
  await withPage({ reducedMotion: true }, async (s) => {
    await s.clock.runFor(100);
    const first = await canvasSnapshot(s);
    assert.deepEqual([first.width, first.height], [1280, 720]);
    assert.ok(first.mass > 0, 'fireflies drawn');
    // Every firefly glows where the seed put it (one step of movement at most),
    // in its colour; fireflies that overlap another one are not judged.
    const swarm = seededSwarm();
    for (const [i, f] of swarm.entries()) {
      const crowded = swarm.some((g, j) => j !== i && Math.hypot(g.x - f.x, g.y - f.y) < 30);
      const [r, g, , a] = await brightest(s, f.x, f.y);
      assert.ok(a > 60, `firefly ${i} glows at its seeded place (alpha ${a})`);
      if (!crowded) assert.equal(r > g, f.amber, `firefly ${i} is ${f.amber ? 'amber' : 'teal'}`);
    }
    await s.clock.runFor(3000);
    assert.deepEqual(await canvasSnapshot(s), first, 'no frame after the first');
  });
});

// Frames with timestamps counted from the first one, one frame per 16 ms
// step: every page then animates exactly alike, whatever the fake clock's
// origin, so a difference between pages comes only from what the test did.
function countedFrames(s) {
  return s.page.addInitScript(() => {
    let n = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf(() => cb(++n * 16));
  });
}
async function frames(s, n) {
  for (let i = 0; i < n; i++) await s.clock.runFor(16);
}

// The offset s (in -60..60 px) for which moved[i] best matches base[i - s].
function bestShift(base, moved) {
  let best = null;
  for (let sft = -60; sft <= 60; sft++) {
    let err = 0;
    for (let i = 60; i < base.length - 60; i++) err += Math.abs(moved[i] - base[i - sft]);
    if (!best || err < best.err) best = { sft, err };
  }
  return best.sft;
}

test('the swarm moves; a boost makes it rise; the pointer shifts it against itself', async () => {
  const scene = async (act, steps) => {
    const shots = [];
    // Waiting for the first status call means the boot has boosted the swarm.
    await withPage({ reducedMotion: false, waitFor: 'server:status', beforeGoto: countedFrames }, async (s) => {
      // The pointer starts in the middle: Chromium may replay the last
      // pointer position at any moment, so it must be the same everywhere.
      await s.page.mouse.move(640, 360);
      await frames(s, 10);
      shots.push(await canvasSnapshot(s));
      await act(s);
      for (const n of steps) {
        await frames(s, n);
        shots.push(await canvasSnapshot(s));
      }
    });
    return shots;
  };
  const calm = await scene(async () => {}, [25, 75]);
  const boosted = await scene((s) => s.page.evaluate(() => window.sceneBoost(1.5)), [25]);
  const pointed = await scene((s) => s.page.mouse.move(1279, 360), [100]);
  assert.notEqual(calm[1].hash, calm[0].hash, 'animates without reduced motion');
  assert.deepEqual([boosted[0], pointed[0]], [calm[0], calm[0]], 'pages start alike');
  assert.ok(boosted[1].cy < calm[1].cy - 10, `a boost lifts the swarm (${boosted[1].cy} vs ${calm[1].cy})`);
  // Pointer at the right edge: the same swarm, drawn up to 44 px to the left
  // (98 % of the way after 100 frames of 4 % smoothing), at the same height.
  assert.equal(bestShift(calm[2].cols, pointed[1].cols), -43);
  assert.equal(bestShift(calm[2].rows, pointed[1].rows), 0);
});

// document.hidden as the test says (window.setHidden(v) also fires
// visibilitychange), and the repeating timers still armed, with their
// periods (window.intervals_): each one wakes a page nobody watches.
function fakeVisibility(s) {
  return s.page.addInitScript(() => {
    let hidden = false;
    Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(Document.prototype, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
    window.setHidden = (v) => {
      hidden = v;
      document.dispatchEvent(new Event('visibilitychange'));
    };
    window.intervals_ = new Map();
    const si = window.setInterval.bind(window);
    const ci = window.clearInterval.bind(window);
    window.setInterval = (fn, ms, ...a) => {
      const id = si(fn, ms, ...a);
      window.intervals_.set(id, ms);
      return id;
    };
    window.clearInterval = (id) => (window.intervals_.delete(id), ci(id));
  });
}

test('a hidden window does no frame work and no paint-only ticks; showing it resumes', async () => {
  let polls = 0;
  await withPage(
    {
      reducedMotion: false,
      hostOver: {
        'server:status': () => statusAnswer(statusDoc(), { nextPollAt: T0 + 60000 * ++polls }),
        'prefs:music': () => ok({ enabled: false, stored: true }),
      },
      beforeGoto: async (s) => {
        await fakeVisibility(s);
        await s.page.addInitScript(() => {
          window.frames_ = 0;
          const raf = window.requestAnimationFrame.bind(window);
          window.requestAnimationFrame = (cb) => raf((t) => (window.frames_++, cb(t)));
        });
      },
    },
    async (s) => {
      await s.clock.runFor(1000);
      const frames = () => s.page.evaluate(() => window.frames_);
      const visibleFrames = await frames();
      assert.ok(visibleFrames > 30, `frames while visible: ${visibleFrames}`);
      // The endless style animations (ring, dots) advance with the frames.
      const t0 = await styleTimes(s);
      assert.ok(t0.length > 0, 'the ring and the dots have their style animations');
      await s.clock.runFor(500);
      const t1 = await styleTimes(s);
      assert.ok(t1.every((v, i) => v !== t0[i]), `style animations advance while visible: ${t0} -> ${t1}`);
      await s.page.evaluate(() => window.setHidden(true));
      const held = await styleTimes(s);
      const f0 = await frames();
      const checks = s.callsTo('fivem:info').length;
      const label = await text(s, 'gateMeasureAll');
      await s.clock.runFor(30000);
      assert.equal(await frames(), f0, 'no animation frames while hidden');
      assert.deepEqual(await styleTimes(s), held, 'style animations held while hidden');
      assert.equal(await text(s, 'gateMeasureAll'), label, 'no repaint while hidden');
      assert.equal(s.callsTo('fivem:info').length, checks, 'no FiveM check while hidden and silent');
      assert.equal(await s.page.evaluate(() => window.intervals_.size), 0, 'no repeating timer armed while hidden and silent');
      // The status still arrives when due (the history keeps growing).
      await s.clock.runFor(31000);
      await until(() => s.callsTo('server:status').length === 2, 'status poll while hidden');
      await s.page.evaluate(() => window.setHidden(false));
      await until(() => s.callsTo('fivem:info').length === checks + 1, 'FiveM check on show');
      await s.clock.runFor(1000);
      assert.ok((await frames()) > f0 + 30, 'frames again');
      assert.notDeepEqual(await styleTimes(s), held, 'style animations advance again');
      assert.notEqual(await text(s, 'gateMeasureAll'), label, 'painted again');
    },
  );
});

test('the rune ring turns with the swarm\'s frames: once in 40 s, once in 9 s under the pointer, without a jump', async () => {
  const sixtyHz = (s) =>
    s.page.addInitScript(() => {
      window.framesSeen_ = 0;
      const raf = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (cb) => raf(() => cb((++window.framesSeen_ * 1000) / 60));
    });
  await withPage({ reducedMotion: false, beforeGoto: sixtyHz }, async (s) => {
    const angle = () =>
      s.page.evaluate(() => {
        const m = new DOMMatrix(getComputedStyle(document.querySelector('.seal-ring')).transform);
        return (Math.atan2(m.b, m.a) * 180) / Math.PI;
      });
    const frameCount = () => s.page.evaluate(() => window.framesSeen_);
    const runFrames = async (n) => {
      const want = (await frameCount()) + n;
      for (let seen = await frameCount(); seen < want; seen = await frameCount()) await s.clock.runFor(16 * (want - seen));
    };
    const turn = (from, to) => (((to - from) % 360) + 360) % 360;
    await s.page.mouse.move(10, 360);
    await runFrames(2);
    const a0 = await angle();
    await runFrames(300); // 5 s
    const a1 = await angle();
    assert.ok(Math.abs(turn(a0, a1) - 45) < 1.5, `5 s at 40 s a turn: ${turn(a0, a1)}°`);
    await s.page.mouse.move(1103, 559); // over the seal
    await runFrames(2);
    const a2 = await angle();
    assert.ok(turn(a1, a2) < 3, `no jump when the pace changes: ${turn(a1, a2)}°`);
    await runFrames(60); // 1 s
    const a3 = await angle();
    assert.ok(Math.abs(turn(a2, a3) - 40) < 1.5, `1 s at 9 s a turn: ${turn(a2, a3)}°`);
  });
});

// How far apart two screenshots are, over the whole picture or a region
// { x, y, width, height }: the largest channel difference, the mean one, and
// the share of pixels that differ by more than 24 levels in some channel.
// Measured in a blank page of the same browser.
async function screenshotDistance(pngA, pngB, region = null) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    return await page.evaluate(async ([urls, r]) => {
      const pixels = async (url) => {
        const img = new Image();
        img.src = url;
        await img.decode();
        const box = r || { x: 0, y: 0, width: img.width, height: img.height };
        const c = document.createElement('canvas');
        c.width = box.width;
        c.height = box.height;
        const x = c.getContext('2d');
        x.drawImage(img, -box.x, -box.y);
        return x.getImageData(0, 0, c.width, c.height).data;
      };
      const [a, b] = await Promise.all(urls.map(pixels));
      if (a.length !== b.length) return { max: 255, mean: 255, far: 1 };
      let max = 0;
      let sum = 0;
      let far = 0;
      for (let i = 0; i < a.length; i += 4) {
        let px = 0;
        for (let c = 0; c < 3; c++) {
          const d = Math.abs(a[i + c] - b[i + c]);
          sum += d;
          if (d > px) px = d;
        }
        if (px > max) max = px;
        if (px > 24) far++;
      }
      return { max, mean: sum / ((a.length / 4) * 3), far: far / (a.length / 4) };
    }, [[pngA, pngB].map((png) => `data:image/png;base64,${png.toString('base64')}`), region]);
  } finally {
    await context.close();
  }
}

// Frames at exactly 60 Hz, counted by the page (framesSeen_): the first one
// takes one step and each drawn frame catches up, so after an odd number of
// frames (a multiple of four plus one in the light tier) the swarm has taken
// exactly as many steps and has just been drawn. rafRequests_ counts every
// frame asked for.
function sixtyHz(s) {
  return s.page.addInitScript(() => {
    window.framesSeen_ = 0;
    window.rafRequests_ = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => (window.rafRequests_++, raf(() => cb((++window.framesSeen_ * 1000) / 60)));
  });
}
const framesSeen = (s) => s.page.evaluate(() => window.framesSeen_);
async function runToFrame(s, n) {
  for (let seen = await framesSeen(s); seen < n; seen = await framesSeen(s)) await s.clock.runFor(16 * (n - seen));
  assert.equal(await framesSeen(s), n, 'frames counted exactly');
}

// The alpha of the canvas at a place, and the brightest pixel around it.
const alphaAt = (s, x, y) =>
  s.page.evaluate(([px, py]) => document.getElementById('cv').getContext('2d').getImageData(px, py, 1, 1).data[3], [Math.round(x), Math.round(y)]);

test('the swarm follows its rules at chosen times; the canvas is redrawn where a firefly was and is', async () => {
  // No boost (the home screen's script is left out) and the pointer in the middle.
  await withPage({ reducedMotion: false, stub: SCREEN_SCRIPTS, beforeGoto: sixtyHz }, async (s) => {
    await s.page.mouse.move(640, 360);
    let before = null;
    for (const steps of [1, 61, 601]) {
      await runToFrame(s, steps);
      const swarm = swarmAfter(steps);
      for (const [i, f] of swarm.entries()) {
        if (!alone(swarm, f)) continue;
        const [r, g, , a] = await brightest(s, f.x, f.y);
        // The centre of a sprite is its colour at the firefly's opacity.
        assert.ok(Math.abs(a - 255 * f.opacity) < 40, `step ${steps}: firefly ${i} at (${f.x.toFixed(1)}, ${f.y.toFixed(1)}) glows at ${a}, opacity ${f.opacity.toFixed(2)}`);
        assert.equal(r > g, f.amber, `step ${steps}: firefly ${i} keeps its colour`);
      }
      if (before) {
        // Where a firefly was and no firefly is now, nothing is left.
        for (const [i, f] of before.entries()) {
          if (swarm.some((g) => Math.hypot(g.x - f.x, g.y - f.y) < 20)) continue;
          assert.equal(await alphaAt(s, f.x, f.y), 0, `step ${steps}: the place firefly ${i} left is clear`);
        }
      }
      before = swarm;
    }
  });
});

// Time moves a frame at a time until the page makes its next FiveM check,
// and stands while the answer comes back: a late answer on a loaded machine
// then still lands on the same frame, so the swarm is held (or goes on) from
// the same place in every run.
async function nextFivemCheck(s, running) {
  s.fivem.running = running;
  const n = s.callsTo('fivem:info').length;
  for (let t = 0; s.callsTo('fivem:info').length === n; t += 16) {
    assert.ok(t <= 6000, 'the FiveM check comes every 5 s');
    await s.clock.runFor(16);
  }
  await until(() => s.page.evaluate((r) => window.ambienceHeld() === r, running));
}

// Every way the motion is held, and given back.
const HOLDS = [
  {
    name: 'another window active',
    hold: (s) => s.page.evaluate(() => window.dispatchEvent(new Event('blur'))),
    release: (s) => s.page.evaluate(() => window.dispatchEvent(new Event('focus'))),
  },
  {
    name: 'hidden or minimised',
    hold: (s) => s.page.evaluate(() => window.setHidden(true)),
    release: (s) => s.page.evaluate(() => window.setHidden(false)),
  },
  {
    name: 'FiveM running',
    // The next FiveM check (every 5 s) sees the game start, and later end.
    hold: (s) => nextFivemCheck(s, true),
    release: (s) => nextFivemCheck(s, false),
  },
];

test('held while nobody watches: no frame asked for, ring and dots still, no timer faster than the FiveM check; then on from where it stopped', async () => {
  for (const h of HOLDS) {
    const fivem = { running: false };
    await withPage(
      {
        reducedMotion: false,
        waitFor: 'server:status',
        hostOver: {
          'server:status': () => statusAnswer(statusDoc()),
          'fivem:info': () => ok({ path: null, running: fivem.running }),
          'prefs:music': () => ok({ enabled: false, stored: true }),
        },
        beforeGoto: async (s) => {
          s.fivem = fivem;
          await sixtyHz(s);
          await fakeVisibility(s);
        },
      },
      async (s) => {
        s.fivem = fivem;
        await runToFrame(s, 61);
        assert.ok((await styleTimes(s)).some((t) => t > 0), `${h.name}: the ring and the dots turn while watched`);
        await h.hold(s);
        const held = await canvasSnapshot(s);
        const heldTimes = await styleTimes(s);
        const asked = await s.page.evaluate(() => window.rafRequests_);
        await s.clock.runFor(20000);
        assert.equal(await s.page.evaluate(() => window.rafRequests_), asked, `${h.name}: no frame asked for while held`);
        assert.deepEqual(await styleTimes(s), heldTimes, `${h.name}: ring and dots held`);
        assert.deepEqual(await canvasSnapshot(s), held, `${h.name}: the swarm held`);
        const periods = await s.page.evaluate(() => [...window.intervals_.values()]);
        assert.ok(periods.every((ms) => ms >= 5000), `${h.name}: repeating timers while held: ${periods}`);
        await h.release(s);
        // The first frame after the hold rebases the pace; the next drawn
        // one has moved on by a step or two: the swarm was not restarted, nor
        // did it race through the held time.
        const f0 = await framesSeen(s);
        await runToFrame(s, f0 + 4);
        const resumed = await canvasSnapshot(s);
        assert.notEqual(resumed.hash, held.hash, `${h.name}: moving again`);
        assert.ok(Math.hypot(resumed.cx - held.cx, resumed.cy - held.cy) < 3, `${h.name}: on from where it stopped (${held.cx},${held.cy} -> ${resumed.cx},${resumed.cy})`);
        assert.notDeepEqual(await styleTimes(s), heldTimes, `${h.name}: ring and dots turn again`);
      },
    );
  }
});

// --------------------------------------------------------------- light tier

// The home screen as the shell's tier shows it, at a given swarm time with
// the motion then held (another window active).
async function heldHome(tier, frames, fn) {
  const news = [
    { day: '15', month: 'DES', title: 'Gerbang Jakarta dibuka', body: 'Relay baru untuk pemain di barat Senmire. Pilih gerbang Jakarta di panel Gerbang.' },
    { day: '09', month: 'DES', title: 'Festival lentera', body: 'Kota tua menyalakan seribu lentera. Datang sebelum tengah malam.' },
    { day: '02', month: 'DES', title: 'Musim dingin', body: 'Salju turun di pegunungan utara; jalan ke kastil ditutup sementara.' },
  ];
  await withPage(
    {
      reducedMotion: false,
      ambience: tier,
      waitFor: 'server:status',
      beforeGoto: sixtyHz,
      hostOver: { config: () => ok(config({ news })), 'server:status': () => statusAnswer(statusDoc()) },
    },
    async (s) => {
      await s.page.mouse.move(640, 360);
      if (tier === 'light') {
        await until(() => s.page.evaluate(() => ['ambience-folded', 'ambience-ring'].every((c) => document.documentElement.classList.contains(c))), 'the light tier folded its picture');
      }
      await runToFrame(s, frames);
      await s.page.evaluate(() => window.dispatchEvent(new Event('blur')));
      // The light tier asks only for the display's frames it draws in, so it
      // reaches a frame later on the clock: both show the texts of one clock
      // time, painted by a glance at the window that draws no frame.
      const now = await s.page.evaluate(() => Date.now());
      assert.ok(now < T0 + 20000, `frame ${frames} reached by ${now - T0} ms`);
      await s.clock.runFor(T0 + 20000 - now);
      await s.page.evaluate(() => {
        window.dispatchEvent(new Event('focus'));
        window.dispatchEvent(new Event('blur'));
      });
      await fn(s);
    },
  );
}

test('light tier: the same picture as the full tier at the same swarm time, element tree and texts unchanged', async (t) => {
  const FRAMES = 241; // 4 s of motion: drawn in both tiers
  const shots = {};
  const trees = {};
  for (const tier of ['full', 'light']) {
    await heldHome(tier, FRAMES, async (s) => {
      shots[tier] = await s.page.screenshot();
      trees[tier] = await s.page.evaluate(() =>
        [...document.querySelectorAll('body *')].map((e) => [e.tagName, e.id, e.hidden, e.children.length ? '' : e.textContent]),
      );
      if (tier === 'light') {
        assert.equal(await s.page.evaluate(() => document.documentElement.classList.contains('ambience-light')), true);
      }
    });
  }
  assert.deepEqual(trees.light, trees.full, 'the same elements, ids and texts');
  const whole = await screenshotDistance(shots.full, shots.light);
  const board = await screenshotDistance(shots.full, shots.light, { x: 64, y: 128, width: 330, height: 280 });
  t.diagnostic(`window ${JSON.stringify(whole)}, news board ${JSON.stringify(board)}`);
  assert.ok(whole.mean <= 2, `mean difference over the window: ${whole.mean}`);
  assert.ok(board.mean <= 6, `mean difference over the news board: ${board.mean}`);
});

test('light tier: the swarm is drawn 15 times a second', async () => {
  await withPage({ reducedMotion: false, ambience: 'light', stub: SCREEN_SCRIPTS, beforeGoto: sixtyHz }, async (s) => {
    await s.page.mouse.move(640, 360);
    await until(() => s.page.evaluate(() => document.documentElement.classList.contains('ambience-folded')), 'folded');
    await runToFrame(s, 5);
    // Which of the next 12 frames (at 60 Hz) change the canvas.
    const changed = [];
    let last = await canvasSnapshot(s);
    for (let f = 6; f <= 17; f++) {
      await runToFrame(s, f);
      const now = await canvasSnapshot(s);
      if (now.hash !== last.hash) changed.push(f);
      last = now;
    }
    assert.deepEqual(changed, [9, 13, 17]);
  });
});

// --------------------------------------------------------------- mod check

test('mod check: findings, nothing found, host refusal, undeliverable call', async () => {
  const note = 'Pemeriksaan lokal hanya melihat .asi, dinput8.dll, dan ScriptHookV.dll di folder FiveM/plugins. Temuan bukan bukti cheat; tidak ada file dihapus, diunggah, atau diblokir.';
  let answer = deferred();
  await withPage({ hostOver: { 'security:check': () => answer.promise } }, async (s) => {
    const cases = [
      [ok({ items: ['DINPUT8.DLL', 'plugins\\ScriptHookV.dll', '<b>.asi'], note }), `Mod/loader ditemukan: DINPUT8.DLL, plugins\\ScriptHookV.dll, <b>.asi ${note}`],
      [ok({ items: [], note }), `Tidak ditemukan file mod/loader pada lokasi yang diperiksa. ${note}`],
      [fail('Pilih folder FiveM terlebih dahulu'), 'Pilih folder FiveM terlebih dahulu'],
      [new Error('shell gone'), 'Pemeriksaan belum dapat diselesaikan.'],
    ];
    for (const [reply, want] of cases) {
      await click(s, '#securityCheck');
      await untilText(s, 'securityResult', 'Memeriksa folder FiveM…');
      assert.equal(await s.page.evaluate(() => document.getElementById('securityCheck').disabled), true);
      if (reply instanceof Error) answer.reject(reply);
      else answer.resolve(reply);
      await untilText(s, 'securityResult', want);
      assert.equal(await s.page.evaluate(() => document.getElementById('securityCheck').disabled), false);
      answer = deferred();
    }
    assert.deepEqual(s.callsTo('security:check').map((c) => c.raw), [[], [], [], []]);
    assert.equal(await s.page.evaluate(() => document.querySelectorAll('#securityResult *').length), 0);
  });
});

test('mod check without a host binding stays disabled', async () => {
  await withPage({ runtime: false, waitFor: null }, async (s) => {
    await until(() => s.page.evaluate(() => document.readyState === 'complete'));
    assert.equal(await s.page.evaluate(() => document.getElementById('securityCheck').disabled), true);
  });
});
