// CPU used by the launcher's processes (the launcher and its WebKit helper
// processes) over 30 s on the home screen, visible and then minimised,
// against the same window showing a static page.
//   node bench/cpu/run.mjs <build dir>      (root: it makes network namespaces)
// "Minimised" is the window unmapped, which is what a window manager does to
// an iconified window; Xvfb has no window manager to ask.
// Where the cpuacct control group is mounted, each program runs in a group of
// its own and the figure is its exact CPU time in nanoseconds, counting helper
// threads that end in between; a minimised window costs so few clock ticks
// that tick counts (the fallback) are mostly sampling noise.
import path from 'node:path';
import fs from 'node:fs';
import os from 'node:os';
import { run, sleep, startInNamespace, waitForWindow, treeTicks, findDescendant } from '../../tests/browser/home-window.mjs';

const build = path.resolve(process.argv[2] || 'build/ci');
const programs = [
  ['launcher', path.join(build, 'bin', 'orvanel-launcher')],
  ['static window', path.join(build, 'bin', 'ovk-bench-static-window')],
];
const HZ = Number(run('getconf', ['CLK_TCK']).trim());
const SETTLE_MS = 15000;
const SPAN_MS = 30000;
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

async function measure(name, program) {
  if (!fs.existsSync(program)) throw new Error(`missing ${program}: build it first`);
  const group = cpuGroup(name.replace(/\W+/g, '-'));
  // The program joins its group before it starts, so every process it
  // starts is counted from its first instruction. Inside the namespace /sys
  // is the namespace's own, so the move is made from here: the wrapper shell
  // tells its pid and waits for the word to go on.
  const handshake = group ? fs.mkdtempSync(path.join(os.tmpdir(), 'ovk-cpu-')) : null;
  const [pidFile, goFile] = group ? [path.join(handshake, 'pid'), path.join(handshake, 'go')] : [];
  const script = 'echo $$ > "$1"; while [ ! -e "$2" ]; do sleep 0.05; done; shift 2; exec "$@"';
  const start = group ? { program: '/bin/sh', args: ['-c', script, 'sh', pidFile, goFile, program] } : { program };
  const w = await startInNamespace({ ...start, tag: 'cpu' });
  try {
    if (group) {
      while (!fs.existsSync(pidFile) || !fs.readFileSync(pidFile, 'utf8').endsWith('\n')) await sleep(20);
      fs.writeFileSync(path.join(group.dir, 'cgroup.procs'), fs.readFileSync(pidFile, 'utf8').trim());
      fs.writeFileSync(goFile, '');
    }
    const id = await waitForWindow(w, 'Orvanel Launcher');
    let pid = null;
    while (!(pid = findDescendant(w.child.pid, path.basename(program)))) await sleep(100);
    const cpuSeconds = group ? group.seconds : () => treeTicks(pid) / HZ;
    await sleep(SETTLE_MS);
    const a = cpuSeconds();
    await sleep(SPAN_MS);
    const visible = cpuSeconds() - a;
    w.x('xdotool', ['windowunmap', id]);
    await sleep(5000);
    // One span of a minimised window is a few tens of milliseconds, much of
    // it a status poll once a minute: the figure is the mean of several spans.
    const b = cpuSeconds();
    await sleep(SPAN_MS * HIDDEN_SPANS);
    const hidden = (cpuSeconds() - b) / HIDDEN_SPANS;
    return { name, visible, hidden, exact: Boolean(group) };
  } finally {
    await w.stop();
    await group?.remove();
    if (handshake) fs.rmSync(handshake, { recursive: true, force: true });
  }
}

const results = [];
for (const [name, program] of programs) results.push(await measure(name, program));
const [l, s] = results;
console.log(results.every((r) => r.exact) ? 'CPU time from cpuacct control groups (exact)' : 'CPU time from /proc clock ticks (no cpuacct group could be made)');
const pct = (sec) => ((100 * sec) / (SPAN_MS / 1000)).toFixed(2);
for (const r of results) {
  console.log(`${r.name.padEnd(14)} visible ${r.visible.toFixed(2)} s CPU (${pct(r.visible)} % of a core)   minimised ${r.hidden.toFixed(3)} s CPU per 30 s, mean of ${HIDDEN_SPANS} (${pct(r.hidden)} %)`);
}
const ratio = (x, y) => (y > 0 ? (x / y).toFixed(2) : x > 0 ? 'inf' : '1.00');
console.log(`ratio launcher / static window: visible ${ratio(l.visible, s.visible)}x, minimised ${ratio(l.hidden, s.hidden)}x (goal for minimised: at most 1.10x)`);
