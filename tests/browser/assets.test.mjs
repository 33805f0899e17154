// The two page assets: the background painting and the music loop, checked
// in their own file formats and as the browser takes them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { browserForFile, openPage, rendererRoot, stubScripts } from './lib/harness.mjs';

const png = fs.readFileSync(path.join(rendererRoot, 'assets', 'senmire-forest.png'));
const mp3 = fs.readFileSync(path.join(rendererRoot, 'assets', 'ambience.mp3'));

test('the painting is a 1672 × 941 colour PNG', () => {
  assert.equal(png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
  assert.equal(png.subarray(12, 16).toString('ascii'), 'IHDR');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1672, 941]);
  assert.ok([2, 6].includes(png[25]), `colour type ${png[25]}`);
});

// MPEG-1 layer III frame header fields.
function frameHeader(buf, at) {
  const h = buf.readUInt32BE(at);
  return {
    sync: h >>> 21 === 0x7ff,
    version: (h >>> 19) & 3, // 3 = MPEG-1
    layer: (h >>> 17) & 3, // 1 = layer III
    rate: (h >>> 10) & 3, // 0 = 44100 Hz for MPEG-1
    mode: (h >>> 6) & 3, // 3 = mono
  };
}

test('the music is MPEG-1 layer III, 44.1 kHz stereo, variable bit rate, about 1.4 MB', () => {
  let at = 0;
  if (mp3.subarray(0, 3).toString('ascii') === 'ID3') {
    const size = ((mp3[6] & 0x7f) << 21) | ((mp3[7] & 0x7f) << 14) | ((mp3[8] & 0x7f) << 7) | (mp3[9] & 0x7f);
    at = 10 + size;
  }
  const h = frameHeader(mp3, at);
  assert.deepEqual(h, { sync: true, version: 3, layer: 1, rate: 0, mode: h.mode });
  assert.notEqual(h.mode, 3, 'not mono');
  // The first frame carries the VBR header: "Xing" (an "Info" tag means constant rate).
  const first = mp3.subarray(at, at + 200).toString('latin1');
  assert.ok(first.includes('Xing'), 'VBR header');
  assert.ok(mp3.length > 1.1e6 && mp3.length < 1.8e6, `size ${mp3.length}`);
});

let browser, site;
browserForFile((b, s) => ([browser, site] = [b, s]), { replace: stubScripts() });

test('the page paints the background and can play the loop', async () => {
  const s = await openPage(browser, site);
  try {
    const got = await s.page.evaluate(async () => {
      const bg = getComputedStyle(document.getElementById('app')).backgroundImage;
      const img = new Image();
      img.src = 'assets/senmire-forest.png';
      await img.decode();
      const audio = document.getElementById('launcherMusic');
      if (audio.readyState < 1) await new Promise((r, j) => {
        audio.addEventListener('loadedmetadata', r, { once: true });
        audio.addEventListener('error', () => j(new Error('audio error ' + audio.error?.code)), { once: true });
        audio.load();
      });
      return {
        bg: /assets\/senmire-forest\.png/.test(bg),
        size: [img.naturalWidth, img.naturalHeight],
        loop: audio.loop,
        duration: audio.duration,
        mime: audio.canPlayType('audio/mpeg'),
      };
    });
    assert.equal(got.bg, true);
    assert.deepEqual(got.size, [1672, 941]);
    assert.equal(got.loop, true);
    assert.ok(got.duration > 30 && got.duration < 600, `duration ${got.duration}`);
    assert.notEqual(got.mime, '');
  } finally {
    await s.close();
  }
});
