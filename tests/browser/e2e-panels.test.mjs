// Settings, crash and cleaning panels end to end: the real host in the dev
// host, with FiveM's folders made in a temp home.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { startBrowser, openPage, startDevHost, devHostPath, rendererRoot, SCREEN_SCRIPTS } from './lib/harness.mjs';
import { closeAfter, text, click, until, untilText, untilToast } from './panels-fixtures.mjs';

const skip = devHostPath() ? false : 'OVK_DEVHOST not set';

const CFG = 'rbind ovk_phone KEYBOARD M "phone"\r\nrbind other_res KEYBOARD K "x"\r\nrbind ovk_radio KEYBOARD F9 "radio open"\r\n';
const GFX =
  '<?xml version="1.0" encoding="UTF-8"?>\r\n<Settings>\r\n  <graphics>\r\n' +
  '    <Tessellation value="2" />\r\n    <Shadow_SoftShadows value="true"/>\r\n    <LodScale  value="1.000000" />\r\n' +
  '  </graphics>\r\n  <VideoCardDescription>NVIDIA GeForce RTX 3060</VideoCardDescription>\r\n</Settings>\r\n';

// A minidump with an access violation at 0x1234 and no module list: header,
// one directory entry, one exception stream.
function minidump() {
  const b = Buffer.alloc(32 + 12 + 168);
  b.write('MDMP', 0, 'latin1');
  b.writeUInt32LE(0xa793, 4);
  b.writeUInt32LE(1, 8);
  b.writeUInt32LE(32, 12);
  b.writeUInt32LE(6, 32); // exception stream
  b.writeUInt32LE(168, 36);
  b.writeUInt32LE(44, 40);
  b.writeUInt32LE(0xc0000005, 44 + 8);
  b.writeBigUInt64LE(0x1234n, 44 + 24);
  return b;
}

let browser;
before(async () => {
  if (!skip) browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

async function fixture() {
  const dh = await startDevHost();
  const app = path.join(dh.home, 'AppData', 'Local', 'FiveM', 'FiveM.app');
  const cfx = path.join(dh.home, 'AppData', 'Roaming', 'CitizenFX');
  await fs.mkdir(path.join(app, 'crashes'), { recursive: true });
  await fs.mkdir(cfx, { recursive: true });
  await fs.writeFile(path.join(app, 'CitizenFX.ini'), '[Game]\r\nIVPath=C:\\Games\\GTAV\r\n');
  await fs.writeFile(path.join(cfx, 'fivem.cfg'), CFG);
  await fs.writeFile(path.join(cfx, 'gta5_settings.xml'), GFX);
  await fs.writeFile(path.join(app, 'crashes', 'CitizenFX_crash_1.dmp'), minidump());
  await fs.mkdir(path.join(app, 'data', 'cache'), { recursive: true });
  await fs.mkdir(path.join(app, 'data', 'server-cache'), { recursive: true });
  await fs.writeFile(path.join(app, 'data', 'cache', 'a.bin'), Buffer.alloc(1000));
  await fs.writeFile(path.join(app, 'data', 'server-cache', 'b.bin'), Buffer.alloc(3000));
  // The page scripts of this tree, even when the dev host was built earlier.
  const scripts = new Set([...SCREEN_SCRIPTS, 'keybinds.js']);
  const s = await openPage(browser, dh, {
    runtime: false,
    beforeGoto: (session) =>
      session.page.route(
        (u) => u.origin === new URL(dh.url).origin && scripts.has(u.pathname.replace(/^\/+/, '')),
        async (route) =>
          route.fulfill({
            contentType: 'text/javascript; charset=utf-8',
            body: await fs.readFile(path.join(rendererRoot, new URL(route.request().url()).pathname.slice(1))),
          }),
      ),
  });
  await until(() => s.page.evaluate(() => (document.getElementById('cfgSrc')?.textContent ?? '') !== ''), 'panels set up');
  return { dh, s, app, cfx };
}

// Runs fn on a fresh fixture; the page must log no script errors, and the
// page and the dev host are closed either way.
async function withFixture(fn) {
  const f = await fixture();
  try {
    await closeAfter(f.s, () => fn(f));
  } finally {
    await f.dh.close();
  }
}

test('a resource binding changed through the capture dialog lands in fivem.cfg, with a backup', { skip }, async () => {
  await withFixture(async ({ dh, s, cfx }) => {
    await click(s, '[data-tab="settings"]');
    await untilText(s, '#rbinds tr:first-child button', '⌨ M');
    // The folder and the bindings are separate calls; either may answer first.
    await until(async () => /FiveM\.app$/.test((await text(s, '#fPath')) ?? ''), 'the FiveM folder shown');
    assert.equal(await s.page.evaluate(() => document.querySelectorAll('#rbinds tr').length), 2);
    await s.page.click('#rbinds tr:first-child button');
    await until(() => s.page.evaluate(() => !!document.querySelector('dialog.capture[open]')), 'dialog');
    await s.page.keyboard.press('KeyN');
    assert.equal(await untilToast(s, 'phone sekarang memakai N.'), false);
    assert.equal(await fs.readFile(path.join(cfx, 'fivem.cfg'), 'utf8'), CFG.replace('KEYBOARD M', 'KEYBOARD N'));
    const backups = (await fs.readdir(cfx)).filter((n) => n.startsWith('fivem.cfg') && n !== 'fivem.cfg');
    assert.equal(backups.length, 1, backups.join(','));
    assert.equal(await fs.readFile(path.join(cfx, backups[0]), 'utf8'), CFG);
  });
});

test('graphics: only the changed value is rewritten; a share code round trip', { skip }, async () => {
  await withFixture(async ({ dh, s, cfx }) => {
    await click(s, '[data-tab="settings"]');
    await click(s, '[data-sub="gta"]');
    await untilText(s, '#gpu', 'NVIDIA GeForce RTX 3060');
    // The spaced-out LodScale line is not one the host rewrites, so it is not listed.
    assert.equal(await s.page.evaluate(() => document.querySelectorAll('#gtaFields .gta-field').length), 2);
    await s.page.fill('#gtaFields .gta-field:nth-child(1) input', '3');
    await click(s, '#gtaSave');
    assert.equal(await untilToast(s, '1 pengaturan grafis disimpan.'), false);
    assert.equal(
      await fs.readFile(path.join(cfx, 'gta5_settings.xml'), 'utf8'),
      GFX.replace('<Tessellation value="2" />', '<Tessellation value="3" />'),
    );
    await until(async () => (await s.page.inputValue('#gtaFields .gta-field:nth-child(1) input')) === '3', 'read again');

    await click(s, '#gtaCopy');
    assert.equal(await untilToast(s, 'Kode grafis disalin. Bagikan ke pemain lain.'), false);
    await click(s, '#gtaPaste');
    assert.equal(await untilToast(s, '2 pengaturan ditempel. Klik Simpan untuk memasangnya.'), false);
    assert.equal(await s.page.evaluate(() => document.querySelectorAll('#gtaFields .changed').length), 0);
  });
});

test('a crash dump is listed and packed into a ZIP chosen in the save dialog', { skip }, async () => {
  await withFixture(async ({ dh, s }) => {
    const listed = await dh.call('crash:list');
    assert.equal(listed.ok, true, JSON.stringify(listed));
    await click(s, '[data-tab="settings"]');
    await click(s, '[data-sub="crash"]');
    await untilText(s, '#crashes tr:first-child td:first-child', listed.data[0].signature);
    const zip = path.join(dh.home, 'crash.zip');
    await dh.dialog('save', zip);
    await s.page.click('#crashes tr:first-child button:nth-child(3)');
    assert.equal(await untilToast(s, 'ZIP crash dibuat.'), false);
    const bytes = await fs.readFile(zip);
    assert.equal(bytes.subarray(0, 4).toString('latin1'), 'PK\x03\x04');
    assert.ok(bytes.includes('CitizenFX_crash_1.dmp'), 'the dump is in the archive');
  });
});

test('cache sizes are measured and the checked kind cleared', { skip }, async () => {
  await withFixture(async ({ dh, s, app }) => {
    await click(s, '[data-tab="settings"]');
    await click(s, '[data-sub="clean"]');
    await untilText(s, '#szFivem', '1000 B');
    assert.equal(await text(s, '#szServer'), '2.93 KB');
    await click(s, '#cleanRun');
    await click(s, '#cleanRun');
    assert.equal(await untilToast(s, 'Cache dihapus.'), false);
    assert.equal(await text(s, '#szFivem'), '0 B');
    assert.equal(await text(s, '#szServer'), '2.93 KB');
    await assert.rejects(fs.stat(path.join(app, 'data', 'cache', 'a.bin')));
    await fs.stat(path.join(app, 'data', 'server-cache', 'b.bin'));
  });
});
