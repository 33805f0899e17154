// Keyboard and screen readers on the home screen and the settings panel:
// the news board takes the focus under its name, the active tab and sub-tab
// say so, the seal is one button named "Main: …" with its rune ring out of
// the accessibility tree, and the key search's placeholder is legible.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { browserForFile, screenshotPixels } from './lib/harness.mjs';
import { open, until, click, statusDoc, statusAnswer, config } from './home-fixtures.mjs';

let browser, site;
browserForFile((b, s) => ([browser, site] = [b, s]));

const news = Array.from({ length: 6 }, (_, i) => ({ day: String(10 + i), month: 'DES', title: `Kabar ${i}`, body: 'Isi kabar yang cukup panjang untuk membuat papan bergulir ke bawah.' }));

async function withHome(fn) {
  const s = await open(browser, site, {
    reducedMotion: true,
    hostOver: { config: () => ({ ok: true, data: config({ news }) }), 'server:status': () => statusAnswer(statusDoc()) },
  });
  try {
    await fn(s);
  } finally {
    await s.close();
  }
}

test('the news board takes the keyboard focus under its name and scrolls with the keys', async () => {
  await withHome(async (s) => {
    await until(() => s.page.evaluate(() => document.querySelectorAll('#news .post').length === 6), 'news');
    // Tab order: after the title bar controls, the music toggle and the
    // navigation, the board is reached by the keyboard.
    const board = s.page.locator('.board');
    assert.equal(await board.getAttribute('tabindex'), '0');
    await board.focus();
    assert.equal(await s.page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Papan pengumuman');
    const snapshot = await board.ariaSnapshot();
    assert.match(snapshot, /^- region "Papan pengumuman"/);
    await s.page.keyboard.press('End');
    await until(() => s.page.evaluate(() => document.querySelector('.board').scrollTop > 0), 'the board scrolled by the keyboard');
  });
});

test('the active navigation tab and sub-tab are marked current for screen readers', async () => {
  await withHome(async (s) => {
    const current = (sel) => s.page.evaluate((q) => [...document.querySelectorAll(q)].map((b) => b.getAttribute('aria-current')), sel);
    const tabs = '[data-tab]';
    const subs = '[data-sub]';
    assert.deepEqual(await current(tabs), ['page', null, null, null]);
    await click(s, '[data-tab="gate"]');
    assert.deepEqual(await current(tabs), [null, 'page', null, null]);
    await click(s, '[data-tab="settings"]');
    assert.deepEqual(await current(tabs), [null, null, null, 'page']);
    assert.deepEqual(await current(subs), ['true', null, null, null]);
    await click(s, '[data-sub="crash"]');
    assert.deepEqual(await current(subs), [null, null, 'true', null]);
    // Link buttons are never the current page.
    assert.deepEqual(await current('[data-link]'), [null, null]);
  });
});

test('the seal is one button named "Main: …"; its rune ring is not in the accessibility tree', async () => {
  await withHome(async (s) => {
    const cdp = await s.context.newCDPSession(s.page);
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const shown = nodes.filter((n) => !n.ignored);
    const runes = shown.filter((n) => /[\u16A0-\u16FF]/.test(n.name?.value ?? ''));
    assert.deepEqual(runes.map((n) => n.role?.value), [], 'no rune reaches a screen reader');
    const seal = shown.filter((n) => n.role?.value === 'button' && (n.name?.value ?? '').startsWith('Main'));
    assert.deepEqual(seal.map((n) => n.name.value), ['Main: connect lewat gerbang terbaik']);
    // Nothing of the ring (an image, a group, its circles) stands below it.
    const below = [];
    const byId = new Map(nodes.map((n) => [n.nodeId, n]));
    const walk = (n) => {
      for (const id of n.childIds ?? []) {
        const c = byId.get(id);
        if (!c) continue;
        if (!c.ignored) below.push(c.role?.value);
        walk(c);
      }
    };
    walk(seal[0]);
    assert.ok(below.every((r) => r === 'StaticText' || r === 'InlineTextBox' || r === 'generic'), `below the seal: ${below}`);
  });
});

// WCAG's contrast of two sRGB colours.
function contrast(a, b) {
  const lum = ([r, g, bl]) => {
    const c = [r, g, bl].map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('the key search placeholder reaches 4.5:1 on the field as the page draws it', async () => {
  await withHome(async (s) => {
    await click(s, '[data-tab="settings"]');
    // The field's own background as drawn (without its placeholder), then
    // the placeholder's colour, as the style sheet gives it, laid over it.
    const field = s.page.locator('#rbSearch');
    const placeholder = await field.getAttribute('placeholder');
    await field.evaluate((el) => el.setAttribute('placeholder', ''));
    const bare = await field.screenshot();
    await field.evaluate((el, p) => el.setAttribute('placeholder', p), placeholder);
    const pixels = await screenshotPixels(s.page, bare);
    // The brightest background pixel inside the border is the worst case.
    let background = [0, 0, 0];
    for (let y = 3; y < pixels.height - 3; y++) {
      for (let x = 3; x < pixels.width - 3; x++) {
        const p = pixels.rgb(x, y);
        if (p[0] + p[1] + p[2] > background[0] + background[1] + background[2]) background = p;
      }
    }
    const sheetColour = await s.page.evaluate(() => {
      for (const sheet of document.styleSheets) {
        let rules = [];
        try {
          rules = sheet.cssRules;
        } catch {
          continue; // the font service's sheet
        }
        for (const rule of rules) if (rule.selectorText === '.panel input::placeholder') return rule.style.color;
      }
      return null;
    });
    assert.match(sheetColour ?? '', /rgba\(var\(--fog-rgb\), [\d.]+\)/);
    const fog = await s.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--fog-rgb').split(',').map(Number));
    const alpha = Number(/,\s*([\d.]+)\)\s*$/.exec(sheetColour)?.[1] ?? 1);
    const seen = fog.map((v, i) => v * alpha + background[i] * (1 - alpha));
    const ratio = contrast(seen, background);
    assert.ok(ratio >= 4.5, `placeholder ${sheetColour} over ${background}: ${ratio.toFixed(2)}:1`);
  });
});
