// Key names and the key-capture dialog: real keyboard, mouse and wheel input
// through Chromium, controllers through a scripted navigator.getGamepads.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { browserForFile } from './lib/harness.mjs';
import { openPanels, closeClean, until, settle } from './panels-fixtures.mjs';

let browser, site;
browserForFile((b, s) => ([browser, site] = [b, s]));

// Controllers the page sees: window.__pads = [{ mapping, pressed: [indexes] }].
const PADS = `(() => {
  window.__pads = [];
  Object.defineProperty(navigator, 'getGamepads', {
    configurable: true,
    value: () => window.__pads.map((p, index) => ({
      index, connected: true, mapping: p.mapping ?? 'standard', id: 'test pad',
      buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: p.pressed.includes(i), value: p.pressed.includes(i) ? 1 : 0 })),
      axes: [0, 0, 0, 0],
    })),
  });
})();`;

async function withPage(fn) {
  const s = await openPanels(browser, site, {}, {
    beforeGoto: (session) => session.page.addInitScript(PADS),
  });
  try {
    await fn(s);
  } finally {
    await closeClean(s);
  }
}

// Opens the dialog for an input kind; the result lands in window.__captured.
async function openCapture(s, input) {
  await s.page.evaluate((i) => {
    window.__captured = undefined;
    window.__pageSaw = [];
    for (const t of ['keydown', 'mousedown', 'wheel']) {
      if (!window.__watching) document.addEventListener(t, (ev) => window.__pageSaw.push(ev.type));
    }
    window.__watching = true;
    window.keybindUI.capture({ resource: 'r', command: 'c', input: i, key: 'E' }).then((k) => (window.__captured = k));
  }, input);
  await until(() => s.page.evaluate(() => !!document.querySelector('dialog.capture[open]')), 'dialog open');
}

const captured = (s) => s.page.evaluate(() => (window.__captured === undefined ? 'pending' : window.__captured));
const dialogGone = (s) => s.page.evaluate(() => document.querySelectorAll('dialog').length === 0);

async function result(s) {
  await until(async () => (await captured(s)) !== 'pending', 'capture result');
  assert.equal(await dialogGone(s), true, 'dialog removed');
  return captured(s);
}

test('labels, devices, icons and keyboard codes', async () => {
  await withPage(async (s) => {
    const got = await s.page.evaluate(() => {
      const k = window.keybindUI;
      return {
        labels: ['LMENU', 'OEM_5', 'OEM_7', 'MOUSE_EXTRABTN2', 'IOM_WHEEL_DOWN', 'RDOWN_INDEX', 'NUMPAD7', 'NUMPAD10', 'F5', 'E', ''].map(k.label),
        codes: ['KeyE', 'Digit0', 'F5', 'F24', 'F25', 'Numpad7', 'NumpadEnter', 'Backslash', 'Escape', 'IntlBackslash', 'Keye', 'Fn', ''].map(k.keyboard),
        devices: ['PAD_DIGITALBUTTON', 'MOUSE_BUTTON', 'MOUSE_WHEEL', 'KEYBOARD', 'OTHER'].map(k.device),
        icons: ['PAD_AXIS', 'MOUSE_WHEEL', 'KEYBOARD', 'OTHER'].map(k.icon),
      };
    });
    assert.deepEqual(got, {
      labels: ['Alt kiri', '\\', "'", 'Mouse 5 · samping', 'Scroll ↓', 'A / ×', 'Numpad 7', 'NUMPAD10', 'F5', 'E', ''],
      codes: ['E', '0', 'F5', 'F24', null, 'NUMPAD7', 'RETURN', 'OEM_5', 'ESCAPE', null, null, null, null],
      devices: ['Controller', 'Mouse', 'Mouse', 'Keyboard', 'OTHER'],
      icons: ['🎮', '🖱', '⌨', '⌨'],
    });
  });
});

test('keyboard binding: keys, unsupported keys, repeats; Escape always cancels', async () => {
  await withPage(async (s) => {
    await openCapture(s, 'KEYBOARD');
    assert.equal(await s.page.textContent('dialog.capture h2'), 'Tekan tombol keyboard');
    assert.equal(await s.page.textContent('dialog.capture p'), 'Tombol yang ditekan akan langsung disimpan. Esc untuk batal.');
    await s.page.keyboard.press('ContextMenu');
    assert.equal(await s.page.textContent('dialog.capture p'), 'Tombol ini belum didukung. Pilih tombol lain, atau Esc untuk batal.');
    // A held key's repeats do not bind.
    await s.page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyQ', key: 'q', repeat: true })));
    assert.equal(await captured(s), 'pending');
    await s.page.keyboard.press('Enter');
    assert.equal(await result(s), 'RETURN');
    assert.deepEqual(await s.page.evaluate(() => window.__pageSaw), [], 'keys kept from the page');

    // Escape cancels for every kind of binding, and never becomes a key.
    for (const input of ['KEYBOARD', 'MOUSE_BUTTON', 'MOUSE_WHEEL', 'PAD_DIGITALBUTTON']) {
      await openCapture(s, input);
      await s.page.keyboard.press('Escape');
      assert.equal(await result(s), null, input);
    }
  });
});

test('mouse binding: buttons and wheel; the keyboard is ignored', async () => {
  await withPage(async (s) => {
    const cases = [
      ['left', 'MOUSE_LEFT'],
      ['middle', 'MOUSE_MIDDLE'],
      ['right', 'MOUSE_RIGHT'],
    ];
    for (const [button, key] of cases) {
      await openCapture(s, 'MOUSE_BUTTON');
      assert.equal(await s.page.textContent('dialog.capture h2'), 'Tekan tombol mouse');
      await s.page.keyboard.press('KeyE');
      assert.equal(await captured(s), 'pending', 'keyboard ignored');
      // On the backdrop, far from the dialog.
      await s.page.mouse.click(30, 680, { button });
      assert.equal(await result(s), key);
    }
    for (const [dy, key] of [[-120, 'IOM_WHEEL_UP'], [120, 'IOM_WHEEL_DOWN']]) {
      for (const input of ['MOUSE_BUTTON', 'MOUSE_WHEEL']) {
        await openCapture(s, input);
        await s.page.mouse.move(640, 360);
        await s.page.mouse.wheel(0, dy);
        assert.equal(await result(s), key, `${input} ${dy}`);
      }
    }
    assert.deepEqual(await s.page.evaluate(() => window.__pageSaw), [], 'mouse kept from the page');

    // A wheel binding ignores clicks (other than Batal).
    await openCapture(s, 'MOUSE_WHEEL');
    await s.page.mouse.click(30, 680);
    assert.equal(await captured(s), 'pending');
    await s.page.click('dialog.capture button');
    assert.equal(await result(s), null, 'Batal cancels');
  });
});

test('keyboard binding ignores the mouse; focus loss cancels', async () => {
  await withPage(async (s) => {
    await openCapture(s, 'KEYBOARD');
    await s.page.mouse.click(30, 680);
    await s.page.mouse.click(640, 360, { button: 'right' });
    await s.page.mouse.wheel(0, 120);
    await settle(s);
    assert.equal(await captured(s), 'pending');
    await s.page.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.equal(await result(s), null);
  });
});

test('controller: a held button must be released and pressed again', async () => {
  await withPage(async (s) => {
    const frames = async () => {
      await s.clock.runFor(100);
      await settle(s);
    };
    const pads = (list) => s.page.evaluate((l) => (window.__pads = l), list);
    const cases = [
      // [controllers while opening, controllers after release, expected]
      [[{ pressed: [0] }], [{ pressed: [3, 5] }], 'RUP_INDEX'],
      [[{ pressed: [12] }], [{ mapping: '', pressed: [1] }, { pressed: [15] }], 'LRIGHT_INDEX'],
    ];
    for (const [held, next, key] of cases) {
      await pads(held);
      await openCapture(s, 'PAD_DIGITALBUTTON');
      assert.equal(await s.page.textContent('dialog.capture h2'), 'Tekan tombol controller');
      assert.equal(
        await s.page.textContent('dialog.capture p'),
        'Hubungkan controller standar, lepaskan tombol, lalu tekan tombol pilihan. Esc untuk batal.',
      );
      await frames();
      assert.equal(await captured(s), 'pending', 'held button does not bind');
      await pads(held.map((p) => ({ ...p, pressed: [] })));
      await frames();
      assert.equal(await captured(s), 'pending');
      await pads(next);
      await frames();
      assert.equal(await result(s), key);
    }
  });
});
