// The home screen in the real launcher window under Xvfb: a screenshot once
// the stored news and status are on screen, kept as a test artifact.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { devHostPath } from './lib/harness.mjs';
import { findDescendant, run, sleep, startInNamespace, waitForWindow, windowTestLauncher } from './home-window.mjs';

const { bin, why } = windowTestLauncher(devHostPath() ? path.dirname(devHostPath()) : null);

// Counts pixels of a region whose brightness passes a level: text on the
// news board and the seal's lantern glow are bright on the night colours.
function brightPixels(png, [x, y, w, h], level = 0.6) {
  const out = run('convert', [png, '-crop', `${w}x${h}+${x}+${y}`, '+repage', '-colorspace', 'Gray', '-threshold', `${level * 100}%`, '-format', '%[fx:mean*w*h]', 'info:']);
  return Number(out.trim());
}

test('home screen in the real window: screenshot with news, status and seal', { skip: why ?? false }, async (t) => {
  const w = await startInNamespace({ program: bin, tag: 'shot' });
  t.after(() => w.stop());
  const id = await waitForWindow(w, 'Orvanel Launcher');
  const outDir = path.join(path.dirname(path.dirname(bin)), 'artifacts');
  fs.mkdirSync(outDir, { recursive: true });
  const png = path.join(outDir, 'home-window.png');

  // Shoot until the stored news are painted on the board (the page boots
  // once the configuration load has given up on the unreachable network).
  const board = [64 + 24, 128 + 50, 280, 200];
  const start = Date.now();
  for (;;) {
    w.x('import', ['-window', id, png]);
    if (brightPixels(png, board) > 400) break;
    // Only a launcher that is truly stuck ends here, not a slow machine.
    if (Date.now() - start > 900000) assert.fail(`the news never appeared (${w.output()})`);
    await sleep(500);
  }
  await sleep(1500); // let the toast-free first seconds of the fireflies run
  w.x('import', ['-window', id, png]);
  const size = run('convert', [png, '-format', '%w %h', 'info:']).trim();
  assert.equal(size, '1280 720');
  assert.ok(brightPixels(png, board) > 400, 'news on the board');
  assert.ok(brightPixels(png, [1280 - 72 - 210, 720 - 56 - 210, 210, 210], 0.5) > 500, 'the seal glows');
  // The system-wide memory watch of WebKit's UI process is left out: it
  // would wake the launcher every few seconds, minimised or not.
  const pid = findDescendant(w.child.pid, path.basename(bin));
  assert.ok(pid, 'the launcher process');
  const threads = fs.readdirSync(`/proc/${pid}/task`).map((tid) => fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim());
  assert.ok(!threads.includes('PressureMonitor'), `no system memory watch among ${threads.join(', ')}`);
  t.diagnostic(`news on screen after ${((Date.now() - start) / 1000).toFixed(1)} s`);
  t.diagnostic(`screenshot: ${png}`);
});
