// CPU used by the launcher's processes (the launcher and its WebKit helper
// processes) over 30 s on the home screen, visible and then minimised,
// against the same window showing a static page.
//   node bench/cpu/run.mjs <build dir>      (root: it makes network namespaces)
// "Minimised" is the window unmapped, which is what a window manager does to
// an iconified window; Xvfb has no window manager to ask.
import path from 'node:path';
import fs from 'node:fs';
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

async function measure(name, program) {
  if (!fs.existsSync(program)) throw new Error(`missing ${program}: build it first`);
  const w = await startInNamespace({ program, tag: 'cpu' });
  try {
    const id = await waitForWindow(w, 'Orvanel Launcher');
    let pid = null;
    while (!(pid = findDescendant(w.child.pid, path.basename(program)))) await sleep(100);
    await sleep(SETTLE_MS);
    const a = treeTicks(pid);
    await sleep(SPAN_MS);
    const visible = (treeTicks(pid) - a) / HZ;
    w.x('xdotool', ['windowunmap', id]);
    await sleep(5000);
    // A minimised launcher costs a few clock ticks per span, so one span
    // would be mostly rounding: the figure is the mean of several.
    const b = treeTicks(pid);
    await sleep(SPAN_MS * HIDDEN_SPANS);
    const hidden = (treeTicks(pid) - b) / HZ / HIDDEN_SPANS;
    return { name, visible, hidden };
  } finally {
    await w.stop();
  }
}

const results = [];
for (const [name, program] of programs) results.push(await measure(name, program));
const [l, s] = results;
const pct = (sec) => ((100 * sec) / (SPAN_MS / 1000)).toFixed(2);
for (const r of results) {
  console.log(`${r.name.padEnd(14)} visible ${r.visible.toFixed(2)} s CPU (${pct(r.visible)} % of a core)   minimised ${r.hidden.toFixed(3)} s CPU per 30 s, mean of ${HIDDEN_SPANS} (${pct(r.hidden)} %)`);
}
const ratio = (x, y) => (y > 0 ? (x / y).toFixed(2) : x > 0 ? 'inf' : '1.00');
console.log(`ratio launcher / static window: visible ${ratio(l.visible, s.visible)}x, minimised ${ratio(l.hidden, s.hidden)}x (goal for minimised: at most 1.10x)`);
