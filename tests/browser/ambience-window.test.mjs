// The ambience in the real launcher window under Xvfb: while another X
// window has the focus nothing is drawn (the swarm, the ring and the dots
// hold, and the launcher's processes idle); focused again, it moves on. In
// both tiers: the one the window picks here (light: Xvfb draws GL in
// software) and the full one forced by OVK_AMBIENCE.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { devHostPath } from './lib/harness.mjs';
import { run, sleep, startInNamespace, treeTicks, waitForWindow, windowTestLauncher } from './home-window.mjs';

const { bin, why } = windowTestLauncher(devHostPath() ? path.dirname(devHostPath()) : null, ['xmessage', 'compare']);

// The band the swarm flies in, right of the hero text and clear of the
// other window (xmessage sits in the top left corner).
const BAND = '800x300+420+340';

// Pixels that differ between two shots of the band.
function changedPixels(w, id, dir, gapMs) {
  const a = path.join(dir, 'a.png');
  const b = path.join(dir, 'b.png');
  w.x('import', ['-window', id, '-crop', BAND, '+repage', a]);
  run('sleep', [String(gapMs / 1000)]);
  w.x('import', ['-window', id, '-crop', BAND, '+repage', b]);
  // compare exits 1 when the pictures differ; the count is on standard error.
  const r = run('sh', ['-c', `compare -metric AE "${a}" "${b}" null: 2>&1; true`]);
  return Number.parseFloat(r.trim());
}

async function until(cond, what, limitMs = 300000) {
  const start = Date.now();
  while (!(await cond())) {
    if (Date.now() - start > limitMs) assert.fail(`timed out waiting for ${what}`);
    await sleep(250);
  }
}

for (const tier of ['picked', 'full']) {
  test(`${tier} tier: another window focused, nothing is drawn; focused again, the ambience goes on`, { skip: why ?? false }, async (t) => {
    const env = tier === 'full' ? ['OVK_AMBIENCE=full'] : [];
    const w = await startInNamespace({ program: '/usr/bin/env', args: [...env, bin], tag: 'amb' });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ovk-amb-'));
    let other = null;
    t.after(async () => {
      other?.kill();
      await w.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    });
    const id = await waitForWindow(w, 'Orvanel Launcher');
    w.x('xdotool', ['windowfocus', id]);
    // Composited in software, a frame can take a second on a busy machine.
    const gap = tier === 'full' ? 2500 : 700;
    await until(() => changedPixels(w, id, dir, gap) > 0, 'the swarm moving');

    other = spawn('ip', ['netns', 'exec', w.ns, 'xmessage', '-geometry', '+0+0', 'jendela lain'], {
      env: { ...process.env, DISPLAY: w.display },
      stdio: 'ignore',
    });
    let otherId = '';
    await until(() => {
      try {
        otherId = w.x('xdotool', ['search', '--name', 'xmessage']).trim().split('\n')[0];
      } catch {
        // not mapped yet: xdotool found nothing
      }
      return otherId !== '';
    }, 'the other window');
    w.x('xdotool', ['windowfocus', otherId]);
    // The frame under way when the focus left may still land (late, on a
    // busy machine): the window comes to rest first.
    await until(() => changedPixels(w, id, dir, gap) === 0, 'the window at rest');
    const held = [];
    for (let i = 0; i < 3; i++) {
      const ticks = treeTicks(w.child.pid);
      const start = Date.now();
      assert.equal(changedPixels(w, id, dir, 1000), 0, `no frame drawn while another window has the focus (shot ${i})`);
      held.push((treeTicks(w.child.pid) - ticks) / ((Date.now() - start) / 1000));
    }
    const shown = held.map((c) => c.toFixed(1)).join(', ');
    t.diagnostic(`launcher's CPU while held, shot by shot: ${shown} % of a core`);
    // Only the FiveM check every 5 s and the screenshots' own repaints run.
    // A one-off burst (a collection, a cache let go) can fill one shot's
    // time; drawing that goes on fills every one.
    assert.ok(Math.min(...held) < 10, `the launcher idles while held: ${shown} % of a core`);

    w.x('xdotool', ['windowfocus', id]);
    await until(() => changedPixels(w, id, dir, gap) > 0, 'the swarm moving again');
  });
}
