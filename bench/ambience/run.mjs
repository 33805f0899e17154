// The two tiers of the page's look in the real window under Xvfb, at the
// same swarm time: each launcher starts while another window has the focus,
// so its ambience holds from the first frame (the seeded swarm after one
// step, the ring and the dots at their start). Saves
// <build>/artifacts/ambience-tiers.png (full on the left, light on the right)
// and prints how far apart the two are, per channel on average over the
// window and over the news board, with the largest difference.
//   node bench/ambience/run.mjs <build dir>      (root: it makes network namespaces)
import fs from 'node:fs';
import path from 'node:path';
import { run, sleep, startInNamespace, waitForWindow } from '../../tests/browser/home-window.mjs';

const build = path.resolve(process.argv[2] || 'build/ci');
const launcher = path.join(build, 'bin', 'orvanel-launcher');
if (!fs.existsSync(launcher)) throw new Error(`missing ${launcher}: build it first`);
const out = path.join(build, 'artifacts');
fs.mkdirSync(out, { recursive: true });
const BOARD = '330x280+64+128';

// Pixels of a region whose brightness passes 60 %: the news on the board.
const bright = (png, crop) =>
  Number(run('convert', [png, '-crop', crop, '+repage', '-colorspace', 'Gray', '-threshold', '60%', '-format', '%[fx:mean*w*h]', 'info:']).trim());

async function shoot(tier) {
  const png = path.join(out, `ambience-${tier}.png`);
  // Another window takes the focus before the launcher maps its own.
  const script = [
    'xmessage -geometry +0+0 "jendela lain" &',
    'until id=$(xdotool search --name xmessage 2>/dev/null); do sleep 0.1; done',
    'xdotool windowfocus "$id"',
    'exec env OVK_AMBIENCE="$1" "$2"',
  ].join('\n');
  const w = await startInNamespace({ program: '/bin/sh', args: ['-c', script, 'sh', tier, launcher], tag: 'tiers' });
  try {
    const id = await waitForWindow(w, 'Orvanel Launcher');
    for (const start = Date.now(); ; await sleep(500)) {
      w.x('import', ['-window', id, png]);
      if (bright(png, '280x200+88+178') > 400) break;
      if (Date.now() - start > 600000) throw new Error(`no news on the board in the ${tier} tier: ${w.output()}`);
    }
    // The light tier folds its picture once the painting has loaded.
    await sleep(3000);
    w.x('import', ['-window', id, png]);
    const again = `${png}.again.png`;
    await sleep(1000);
    w.x('import', ['-window', id, again]);
    const moved = run('sh', ['-c', `compare -metric AE "${png}" "${again}" null: 2>&1; true`]).trim();
    fs.rmSync(again);
    if (Number.parseFloat(moved) !== 0) console.log(`note: the ${tier} tier was not held (${moved} pixels changed in a second)`);
    return png;
  } finally {
    await w.stop();
  }
}

// Mean absolute difference per channel in levels of 255, and the largest.
function distance(a, b, crop = null) {
  const cut = crop ? ['-crop', crop, '+repage'] : [];
  const mae = run('sh', ['-c', `compare -metric MAE \\( "${a}" ${cut.join(' ')} \\) \\( "${b}" ${cut.join(' ')} \\) null: 2>&1; true`]);
  const pae = run('sh', ['-c', `compare -metric PAE \\( "${a}" ${cut.join(' ')} \\) \\( "${b}" ${cut.join(' ')} \\) null: 2>&1; true`]);
  const norm = (text) => Number(/\(([\d.e+-]+)\)/.exec(text)?.[1] ?? NaN) * 255;
  return { mean: norm(mae), max: norm(pae) };
}

const full = await shoot('full');
const light = await shoot('light');
const side = path.join(out, 'ambience-tiers.png');
run('convert', [full, light, '+append', side]);
const whole = distance(full, light);
const board = distance(full, light, BOARD);
console.log(`full and light tier at the same swarm time: window mean ${whole.mean.toFixed(2)} / 255 per channel (largest ${whole.max.toFixed(0)}), news board mean ${board.mean.toFixed(2)} (largest ${board.max.toFixed(0)})`);
console.log(`goals: window <= 2, news board <= 6`);
console.log(`side by side (full left, light right): ${side}`);
