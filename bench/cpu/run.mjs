// CPU used by the launcher's processes (the launcher and its WebKit helper
// processes) on the home screen against the same window showing a static
// page, in the situations a player leaves it in: active and visible
// (active); visible behind another active window (behind); active while
// FiveM runs, a stand-in process named FiveM.exe (fivem); minimised
// (hidden).
//   node bench/cpu/run.mjs <build dir> [rounds] [situation...]   (root: it makes network namespaces)
// With no situation named, all four are measured; naming some (e.g.
// "active behind") makes a short round cheap. The situation "session"
// measures instead a player's session: 30 s active on the home screen, then
// 10 minutes with the stand-in FiveM.exe running and another window active,
// as one average (one run of each program).
// OVK_BENCH_LAUNCHER_ENV="NAME=value ..." starts the launcher with extra
// environment (OVK_AMBIENCE=full to measure the full tier, or to compare
// WebKit's modes) and OVK_BENCH_LAUNCHER=<file> measures another launcher
// binary (an earlier build); OVK_BENCH_BASELINE=0 leaves the static window
// out (a quick look at the launcher alone); OVK_BENCH_THREADS=1 breaks the
// spans down by thread instead of by process.
//
// Next to each CPU figure stand the frames the window drew each second
// (counted by the X server's damage reports), the CPU per frame drawn and
// the pixels each frame repainted (what a frame costs grows with them). On
// a machine where other work competes for the cores a starved launcher draws
// fewer frames and seems cheaper: the figure per frame is the one that
// compares across such runs. The load average is printed with every round.
//
// The machine is shared and noisy, so the two programs alternate over several
// rounds (the first of each pair changes every round) and every figure is a
// median with its spread (lowest–highest).
//
// "Minimised" is the window unmapped, which is what a window manager does to
// an iconified window; Xvfb has no window manager to ask. "Another window"
// is an xmessage window given the X input focus. Each program runs in a
// process namespace of its own, so its FiveM check sees the stand-in and
// nothing that other programs on the machine run. The status endpoint is
// served over HTTPS inside the network namespace under the build's own host
// name, so the launcher polls it once a minute as it would at home.
//
// Where the cpuacct control group is mounted, each program runs in a group of
// its own and the figure is its exact CPU time in nanoseconds, counting helper
// threads that end in between; a minimised window costs so few clock ticks
// that tick counts (the fallback) are mostly sampling noise.
import path from 'node:path';
import fs from 'node:fs';
import os from 'node:os';
import { spawn } from 'node:child_process';
import { run, sleep, startInNamespace, waitForWindow, treeTicks, findDescendant, seededSettings } from '../../tests/browser/home-window.mjs';
import { openNamespace } from '../../tests/browser/lib/netns.mjs';
import { buildSettings } from '../../tests/browser/lib/harness.mjs';

const build = path.resolve(process.argv[2] || 'build/ci');
const ROUNDS = Math.max(1, Number(process.argv[3] || 3));
const SITUATIONS = {
  active: ['active and visible', 2],
  behind: ['visible, another window active', 3],
  fivem: ['active, FiveM running', 3],
  hidden: ['minimised (status polls included)', 3],
  session: ['a session (30 s active, 10 min behind FiveM and another window)', 3],
};
const chosen = process.argv.slice(4);
for (const k of chosen) {
  if (!(k in SITUATIONS)) throw new Error(`unknown situation ${k}: one of ${Object.keys(SITUATIONS).join(', ')}`);
}
const SESSION = chosen.includes('session');
if (SESSION && chosen.length > 1) throw new Error('the session is measured on its own');
// In the order they are set up in one run of a program.
const ORDER = SESSION ? ['session'] : ['active', 'behind', 'fivem', 'hidden'].filter((k) => chosen.length === 0 || chosen.includes(k));
const SESSION_ACTIVE_MS = 30000;
const SESSION_AWAY_MS = 600000;
const LAUNCHER_ENV = (process.env.OVK_BENCH_LAUNCHER_ENV || '').split(/\s+/).filter(Boolean);
const THREADS = process.env.OVK_BENCH_THREADS === '1';
const programs = [
  { name: 'launcher', program: process.env.OVK_BENCH_LAUNCHER || path.join(build, 'bin', 'orvanel-launcher'), env: LAUNCHER_ENV },
  { name: 'static window', program: path.join(build, 'bin', 'ovk-bench-static-window'), env: [] },
].filter((p) => p.name === 'launcher' || process.env.OVK_BENCH_BASELINE !== '0');
const FRAME_COUNT = path.join(build, 'bin', 'ovk-bench-frame-count');
const HZ = Number(run('getconf', ['CLK_TCK']).trim());
const SETTLE_MS = 15000;
const SPAN_MS = 30000;
// Two status polls fall into a minimised stretch of this length.
const HIDDEN_SPANS = 4;
const CPUACCT = '/sys/fs/cgroup/cpuacct';

// A fresh cpuacct group, or null where there is none to make.
function cpuGroup(tag) {
  const dir = path.join(CPUACCT, `ovk-bench-${tag}-${process.pid}`);
  try {
    fs.mkdirSync(dir);
  } catch {
    return null;
  }
  return {
    dir,
    seconds: () => Number(fs.readFileSync(path.join(dir, 'cpuacct.usage'), 'utf8')) / 1e9,
    // The group can be removed once its last process has been reaped.
    remove: async () => {
      for (let i = 0; ; i++) {
        try {
          return fs.rmdirSync(dir);
        } catch (err) {
          if (i >= 50) throw err;
          await sleep(100);
        }
      }
    },
  };
}

// Clock ticks of every process (or thread) under rootPid, by name: where
// the time goes inside the launcher's tree.
function ticksByName(rootPid, threads) {
  const children = new Map();
  const procs = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
      procs.set(Number(d), stat);
    } catch {
      // gone meanwhile
    }
  }
  const out = new Map();
  const add = (label, stat) => {
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    out.set(label, (out.get(label) ?? 0) + Number(f[11]) + Number(f[12]));
  };
  const name = (stat) => stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
  const todo = [rootPid];
  while (todo.length) {
    const p = todo.pop();
    todo.push(...(children.get(p) ?? []));
    const stat = procs.get(p);
    if (!stat) continue;
    if (!threads) {
      add(name(stat), stat);
      continue;
    }
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${p}/task`);
    } catch {
      continue;
    }
    for (const t of tasks) {
      try {
        const ts = fs.readFileSync(`/proc/${p}/task/${t}/stat`, 'utf8');
        add(`${name(stat)}/${name(ts)}`, ts);
      } catch {
        // ended meanwhile
      }
    }
  }
  return out;
}

function diffTicks(before, after) {
  const out = new Map();
  for (const [k, v] of after) {
    const d = v - (before.get(k) ?? 0);
    if (d > 0) out.set(k, d / HZ);
  }
  return out;
}

// Another X window, given the input focus (the launcher's window stays
// visible behind it).
async function focusAnotherWindow(w) {
  const other = spawn('ip', ['netns', 'exec', w.ns, 'xmessage', '-geometry', '+0+0', 'jendela lain'], {
    env: { ...process.env, DISPLAY: w.display },
    stdio: 'ignore',
  });
  for (;;) {
    try {
      const id = w.x('xdotool', ['search', '--name', 'xmessage']).trim().split('\n')[0];
      if (id) {
        w.x('xdotool', ['windowfocus', id]);
        return other;
      }
    } catch {
      // not mapped yet
    }
    await sleep(100);
  }
}

// A process named FiveM.exe in the program's process namespace, where its
// FiveM check looks; returns a function that ends it.
async function startFiveM(programPid) {
  const entry = spawn('nsenter', ['--target', String(programPid), '--pid', '--mount', '--', 'bash', '-c', 'exec -a FiveM.exe sleep 100000'], {
    stdio: 'ignore',
  });
  let standIn = null;
  while (!(standIn = findDescendant(entry.pid, 'sleep'))) await sleep(50);
  return () => {
    try {
      process.kill(standIn, 'SIGTERM');
    } catch {
      // already gone
    }
  };
}

// The spans of one run of a program. `span(label, fn)` measures CPU time
// (seconds) over `ms` after `fn` has set the situation up.
async function measure({ name, program, env }, netns) {
  if (!fs.existsSync(program)) throw new Error(`missing ${program}: build it first`);
  const group = cpuGroup(name.replace(/\W+/g, '-'));
  // The program joins its group before it starts, so every process it
  // starts is counted from its first instruction. Inside the namespace /sys
  // is the namespace's own, so the move is made from here: the wrapper shell
  // tells its pid and waits for the word to go on, then starts the program
  // in a process namespace of its own.
  const handshake = fs.mkdtempSync(path.join(os.tmpdir(), 'ovk-cpu-'));
  const [pidFile, goFile] = [path.join(handshake, 'pid'), path.join(handshake, 'go')];
  const script =
    'echo $$ > "$1"; while [ ! -e "$2" ]; do sleep 0.05; done; shift 2; exec unshare --pid --fork --mount-proc --kill-child env "$@"';
  // No stored status: the launcher fetches it from the served endpoint.
  const settings = { ...seededSettings(), serverStatus: undefined, serverStatusNextAttempt: undefined };
  const w = await startInNamespace({ program: '/bin/sh', args: ['-c', script, 'sh', pidFile, goFile, ...env, program], settings, tag: 'cpu', netns });
  const undo = [];
  try {
    while (!fs.existsSync(pidFile) || !fs.readFileSync(pidFile, 'utf8').endsWith('\n')) await sleep(20);
    const shPid = Number(fs.readFileSync(pidFile, 'utf8').trim());
    if (group) fs.writeFileSync(path.join(group.dir, 'cgroup.procs'), String(shPid));
    fs.writeFileSync(goFile, '');
    const id = await waitForWindow(w, 'Orvanel Launcher');
    let pid = null;
    while (!(pid = findDescendant(w.child.pid, path.basename(program)))) await sleep(100);
    const cpuSeconds = group ? group.seconds : () => treeTicks(pid) / HZ;
    const out = { exact: Boolean(group), parts: {}, fps: {}, area: {}, load: {} };
    // Frames are counted over the same span, in the namespace where the
    // display is, by a process outside the program's group.
    const countFrames = (ms) => {
      const counter = spawn('ip', ['netns', 'exec', w.ns, FRAME_COUNT, id, String(ms / 1000)], {
        env: { ...process.env, DISPLAY: w.display },
        stdio: ['ignore', 'pipe', 'inherit'],
      });
      let text = '';
      counter.stdout.on('data', (d) => (text += d));
      return new Promise((resolve, reject) => {
        counter.on('error', reject);
        counter.on('close', (code) => {
          const m = /FRAMES (\d+) PIXELS (\d+)/.exec(text);
          if (code !== 0 || !m) reject(new Error(`frame count failed (exit ${code}): ${text}`));
          else resolve({ frames: Number(m[1]), pixels: Number(m[2]) });
        });
      });
    };
    const span = async (label, ms) => {
      const a = cpuSeconds();
      const ticks = ticksByName(shPid, THREADS);
      const frames = countFrames(ms);
      await sleep(ms);
      out[label] = (cpuSeconds() - a) * (SPAN_MS / ms); // per 30 s
      out.parts[label] = new Map([...diffTicks(ticks, ticksByName(shPid, THREADS))].map(([k, v]) => [k, v * (SPAN_MS / ms)]));
      const drawn = await frames;
      out.fps[label] = drawn.frames / (ms / 1000);
      out.area[label] = drawn.frames > 0 ? drawn.pixels / drawn.frames : 0;
      out.load[label] = fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
    };
    w.x('xdotool', ['windowfocus', id]);
    if (SESSION) {
      await sleep(SETTLE_MS);
      const a = cpuSeconds();
      await sleep(SESSION_ACTIVE_MS);
      const other = await focusAnotherWindow(w);
      undo.push(() => other.kill());
      undo.push(await startFiveM(pid));
      await sleep(SESSION_AWAY_MS);
      out.session = (cpuSeconds() - a) * (SPAN_MS / (SESSION_ACTIVE_MS + SESSION_AWAY_MS));
      out.load.session = fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
      return out;
    }
    await sleep(SETTLE_MS);
    for (const situation of ORDER) {
      if (situation === 'active') {
        await span('active', SPAN_MS);
      } else if (situation === 'behind') {
        const other = await focusAnotherWindow(w);
        await sleep(3000);
        await span('behind', SPAN_MS);
        other.kill();
        w.x('xdotool', ['windowfocus', id]);
      } else if (situation === 'fivem') {
        const stopFiveM = await startFiveM(pid);
        undo.push(stopFiveM);
        // The page checks for FiveM every 5 s.
        await sleep(7000);
        await span('fivem', SPAN_MS);
        stopFiveM();
        w.x('xdotool', ['windowfocus', id]);
        await sleep(3000);
      } else if (situation === 'hidden') {
        w.x('xdotool', ['windowunmap', id]);
        await sleep(5000);
        await span('hidden', SPAN_MS * HIDDEN_SPANS);
      }
    }
    return out;
  } finally {
    for (const fn of undo.reverse()) fn();
    await w.stop();
    await group?.remove();
    fs.rmSync(handshake, { recursive: true, force: true });
  }
}

// The status endpoint, answering a document stamped at every request as the
// community's monitor publishes it.
async function statusNamespace() {
  const host = buildSettings().OVK_STATUS_HOST;
  const net = await openNamespace('ovk-cpu', [host]);
  const doc = {
    ts: 0,
    server: { online: true, players: 57, max: 128 },
    gates: [
      { id: 'utama', status: 'ok', ping_ms: 23 },
      { id: 'jakarta', status: 'warn', ping_ms: 41 },
    ],
    providers: [{ id: 'indihome', label: 'IndiHome', saran: 'jakarta' }],
  };
  const { served } = await net.serve({ docs: { '/data/server.json': doc }, stamp: ['/data/server.json'] });
  return { net, served };
}

const pct = (sec) => (100 * sec) / (SPAN_MS / 1000);
// CPU milliseconds per frame drawn, where frames are what the CPU went to
// (a frame or two in a span says nothing of the rest).
const frameMs = (cpu, fps) => (fps >= 1 ? (1000 * cpu) / (SPAN_MS / 1000) / fps : null);
const perFrame = (res, k) => {
  const ms = frameMs(res[k], res.fps[k]);
  return ms === null ? '' : `, ${ms.toFixed(1)} ms CPU a frame`;
};
const median = (v) => {
  const s = [...v].sort((x, y) => x - y);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const spread = (v, digits) => `median ${pct(median(v)).toFixed(digits)} % of a core (${pct(Math.min(...v)).toFixed(digits)}–${pct(Math.max(...v)).toFixed(digits)} over ${v.length} runs)`;

const SPANS = ORDER.map((k) => [k, ...SITUATIONS[k]]);
const rounds = SESSION ? 1 : ROUNDS;

const { net, served } = await statusNamespace();
const results = new Map(programs.map((p) => [p.name, []]));
let exact = true;
try {
  for (let r = 0; r < rounds; r++) {
    const order = r % 2 ? [...programs].reverse() : programs;
    for (const p of order) {
      const res = await measure(p, net.name);
      exact &&= res.exact;
      results.get(p.name).push(res);
      const figures = SPANS.map(([k, label]) => `${label} ${pct(res[k]).toFixed(3)} %${k in res.fps ? ` at ${res.fps[k].toFixed(1)} frames/s${perFrame(res, k)}, ${Math.round(res.area[k])} px repainted a frame` : ''} (load ${res.load[k]})`);
      console.log(`round ${r + 1}: ${p.name.padEnd(13)} ${figures.join(', ')}`);
    }
  }
} finally {
  await net.close();
}

console.log(exact ? 'CPU time from cpuacct control groups (exact)' : 'CPU time from /proc clock ticks (no cpuacct group could be made)');
console.log(`status requests served: ${served.filter((l) => l.startsWith('GET ')).length}`);
for (const [key, label, digits] of SPANS) {
  console.log(`-- ${label}`);
  for (const [name, runs] of results) {
    // Where the time goes, by process (or thread), medians of the rounds.
    const keys = new Set(runs.flatMap((x) => [...(x.parts[key]?.keys() ?? [])]));
    const by = [...keys]
      .map((k) => [k, median(runs.map((x) => x.parts[key]?.get(k) ?? 0))])
      .filter(([, v]) => v > 0)
      .sort((a, b) => b[1] - a[1])
      .slice(0, THREADS ? 12 : 5)
      .map(([k, v]) => `${k} ${pct(v).toFixed(digits)} %`)
      .join(', ');
    const fps = runs.map((x) => x.fps[key]).filter((v) => v !== undefined);
    const per = runs.map((x) => frameMs(x[key], x.fps[key])).filter((v) => v !== null);
    const frames = fps.length
      ? `; ${median(fps).toFixed(1)} frames/s (${Math.min(...fps).toFixed(1)}–${Math.max(...fps).toFixed(1)})` +
        (per.length
          ? `, ${median(per).toFixed(1)} ms CPU a frame (${Math.min(...per).toFixed(1)}–${Math.max(...per).toFixed(1)}), ` +
            `${Math.round(median(runs.map((x) => x.area[key]).filter((v) => v > 0)))} px repainted a frame`
          : '')
      : '';
    console.log(`${name.padEnd(13)} ${spread(runs.map((x) => x[key]), digits)}${frames}${by ? `; by process: ${by}` : ''}`);
  }
}
const med = (name, key) => median(results.get(name).map((x) => x[key]));
const ratio = (x, y) => (y > 0 ? (x / y).toFixed(2) : x > 0 ? 'inf' : '1.00');
if (results.has('static window')) console.log(`ratio launcher / static window (medians): ${SPANS.map(([k, label]) => `${label} ${ratio(med('launcher', k), med('static window', k))}x`).join(', ')}`);
