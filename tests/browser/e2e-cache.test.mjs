// The server cache package end to end: the community's configuration names a
// manifest on a host of the test's own network namespace, the manifest names
// a real ZIP served from disk by a throttled HTTPS server, and the player
// drives the cache tab in Chromium against the real C++ host in ovk-devhost:
// package info, download with live progress, pause mid-way and resume with a
// Range request, install, and the package's files in FiveM's server cache.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { openPage, buildSettings, SLOW_MACHINE_MS } from './lib/harness.mjs';
import { netnsSkipReason, openNamespace, hostOf } from './lib/netns.mjs';
import { until as untilWithin, text, click } from './panels-fixtures.mjs';

const why = netnsSkipReason() ?? (spawnSync('sh', ['-c', 'command -v zip']).status !== 0 ? 'needs zip' : null);

const CACHE_HOST = 'unduh.orvanel-senmire.id';
const VERSION = '2026.12.15';
const MANIFEST_PATH = '/ovk/manifest.json';
const PACKAGE_PATH = `/ovk/paket-${VERSION}.zip`;
const KB = 1024;
const MB = 1024 * KB;

// A package of a few incompressible MB in nested folders, so that the
// throttled transfer lasts seconds and reports progress several times.
function makePackage(dir) {
  const src = path.join(dir, 'pkg-src');
  const files = {
    'resources/ovk_phone/stream/phone.ytd': crypto.randomBytes(Math.floor(2.25 * MB)),
    'resources/ovk_map/stream/senmire.ymap': crypto.randomBytes(Math.floor(1.5 * MB) + 123),
    'resources/ovk_map/fxmanifest.lua': Buffer.from("fx_version 'cerulean'\ngame 'gta5'\n-- paket baru\n"),
    'cache-info.txt': Buffer.from(`Orvanel Senmire cache ${VERSION}\n`),
  };
  for (const [rel, body] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(src, rel)), { recursive: true });
    fs.writeFileSync(path.join(src, rel), body);
  }
  const zip = path.join(dir, 'paket.zip');
  const r = spawnSync('zip', ['-q', '-r', '-X', zip, 'resources', 'cache-info.txt'], { cwd: src, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`zip: ${r.stderr}`);
  return { zip, files };
}

const sha256 = (buf) => crypto.createHash('sha256').update(buf).digest('hex');

// Every regular file under root, by its path relative to root.
function readTree(root) {
  const out = {};
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full);
      else out[path.relative(root, full).split(path.sep).join('/')] = fs.readFileSync(full);
    }
  };
  walk(root);
  return out;
}

// The host's work here goes through HTTPS, disk and the page; on a loaded
// machine that may take long, so the deadlines only end a run that is stuck.
const until = (fn, what) => untilWithin(fn, what, SLOW_MACHINE_MS);

async function untilText(s, sel, expected, explain = async () => '') {
  let last;
  try {
    await until(async () => (last = await text(s, sel)) === expected, `${sel} to read ${JSON.stringify(expected)}`);
  } catch (err) {
    err.message += ` (last: ${JSON.stringify(last)}) ${await explain()}`;
    throw err;
  }
}

function formatMB(n) {
  return `${(n / MB).toFixed(2)} MB`;
}

// The namespace with the community's hosts and the cache host, the HTTPS
// server with the configuration naming the manifest, a FiveM installation,
// the dev host and the page. site(net) gives the manifest and the files to
// serve; fill(target) may put an older tree into FiveM's server cache.
async function openWorld(t, site, fill = () => {}) {
  const settings = buildSettings();
  const configHost = hostOf(settings.OVK_CONFIG_URL);
  const net = await openNamespace('ovk-cache-e2e', [configHost, settings.OVK_STATUS_HOST, settings.OVK_DISCORD_API_HOST, CACHE_HOST]);
  t.after(() => net.close());
  const { manifest, files = {} } = site(net);
  const { served } = await net.serve({
    docs: {
      [new URL(settings.OVK_CONFIG_URL).pathname]: {
        serverName: 'Orvanel Senmire',
        cachePackage: { manifestUrl: `https://${CACHE_HOST}${MANIFEST_PATH}` },
      },
      '/data/server.json': {
        ts: Math.floor(Date.now() / 1000),
        server: { online: true, players: 12, max: 128 },
        gates: [{ id: 'utama', status: 'ok', ping_ms: 20 }],
        providers: [],
      },
      [`/api/v10/invites/${settings.OVK_DISCORD_INVITE}`]: {
        guild: { name: 'Orvanel Senmire' },
        approximate_member_count: 100,
        approximate_presence_count: 10,
      },
      [MANIFEST_PATH]: manifest,
    },
    files,
  });

  const local = path.join(net.tmp, 'local');
  const roaming = path.join(net.tmp, 'roaming');
  const app = path.join(local, 'FiveM', 'FiveM.app');
  const target = path.join(app, 'data', 'server-cache-priv');
  fs.mkdirSync(app, { recursive: true });
  fs.mkdirSync(path.join(roaming, 'CitizenFX'), { recursive: true });
  fs.writeFileSync(path.join(app, 'CitizenFX.ini'), '[Game]\nIVPath=C:\\GTAV\n');
  fill(target);

  const devhost = await net.startDevHost({ env: { LOCALAPPDATA: local, APPDATA: roaming } });
  const cacheDir = path.join(devhost.home, 'Downloads', 'OVKCache');
  const browser = await net.startBrowser();
  const s = await openPage(browser, devhost, { runtime: false });
  net.defer(() => s.close());
  // The tabs answer clicks once the page has its configuration and the
  // panels are set up (they fill the configuration source line).
  await until(() => s.page.evaluate(() => (document.getElementById('cfgSrc')?.textContent ?? '') !== ''), 'panels set up');
  await click(s, '[data-tab="cache"]');

  // What the page and the server said, for the message of a failed wait.
  const explain = async () =>
    `toast: ${JSON.stringify(await text(s, '#toast'))}; error box: ${JSON.stringify(await text(s, '#cacheErr'))}; ` +
    `server: ${served.slice(-6).join(' | ')}`;
  const untilStatus = (label) => untilText(s, '#cStatus', label, explain);
  // The information arrives, or the host's refusal in the error box.
  await until(
    () => s.page.evaluate(() => document.getElementById('cSize').textContent !== '–' || !document.getElementById('cacheErr').hidden),
    'the cache information',
  );
  assert.equal(await s.page.evaluate(() => document.getElementById('cacheErr').hidden), true, await explain());
  return { served, s, target, cacheDir, untilStatus, explain };
}

test('cache package: info, live download progress, pause and resume, install into FiveM', { skip: why ?? false }, async (t) => {
  let pkg, files;
  // The first answer stops here until the player pauses.
  const stallAfter = Math.floor(1.75 * MB);
  // A FiveM server cache that already holds an older tree.
  const oldTree = {
    'resources/ovk_map/fxmanifest.lua': Buffer.from("fx_version 'bodacious'\n-- paket lama\n"),
    'old-only.bin': Buffer.from('dari instalasi sebelumnya'),
  };
  const { served, s, target, cacheDir, untilStatus, explain } = await openWorld(
    t,
    (net) => {
      const made = makePackage(net.tmp);
      files = made.files;
      pkg = fs.readFileSync(made.zip);
      return {
        manifest: {
          version: VERSION,
          updated: '2026-12-15T08:00:00Z',
          size: pkg.length,
          url: `https://${CACHE_HOST}${PACKAGE_PATH}`,
          sha256: sha256(pkg).toUpperCase(),
        },
        // About 1.6 MB/s: the rest after the pause takes a couple of seconds.
        files: { [PACKAGE_PATH]: { file: made.zip, chunkBytes: 64 * KB, delayMs: 40, stallAfter } },
      };
    },
    (dir) => {
      for (const [rel, body] of Object.entries(oldTree)) {
        fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
        fs.writeFileSync(path.join(dir, rel), body);
      }
    },
  );
  const size = pkg.length;
  assert.ok(size > 3.5 * MB, `package of ${size} bytes`);
  const packageFile = path.join(cacheDir, `ovk-cache-${VERSION}.zip`);
  const packageRequests = () => served.filter((l) => l.startsWith(`GET ${CACHE_HOST} ${PACKAGE_PATH} `));

  // The package information as the host read it from the manifest.
  await untilText(s, '#cSize', formatMB(size), explain);
  assert.match(await text(s, '#cUpdated'), /^15 Des 2026.*15[.:]00[.:]00$/);
  assert.equal(await text(s, '#cInstalled'), 'Belum pernah dipasang lewat launcher');
  assert.equal(await text(s, '#cDir'), cacheDir);
  assert.equal(await text(s, '#cTarget'), target);
  assert.equal(await text(s, '#cStatus'), 'Belum diunduh');
  assert.equal(await text(s, '#cPct'), '0.0%');
  assert.equal(await text(s, '#cHave'), `0 B / ${formatMB(size)}`);
  assert.equal(await text(s, '#cStart'), 'Mulai download');
  assert.ok(served.some((l) => l.startsWith(`GET ${CACHE_HOST} ${MANIFEST_PATH} `)), served.join('\n'));

  // Every state the progress panel goes through, as the page draws it.
  await s.page.evaluate(() => {
    const ids = ['cStatus', 'cPct', 'cHave', 'cSpeed'];
    window.__cacheFrames = [];
    const snap = () => {
      const f = Object.fromEntries(ids.map((id) => [id, document.getElementById(id).textContent]));
      const last = window.__cacheFrames[window.__cacheFrames.length - 1];
      if (!last || ids.some((id) => last[id] !== f[id])) window.__cacheFrames.push(f);
    };
    new MutationObserver(snap).observe(document.getElementById('tab-cache'), { subtree: true, childList: true, characterData: true });
  });
  const frames = () => s.page.evaluate(() => window.__cacheFrames);

  // Start: the server sends part of the package and then holds the line.
  await click(s, '#cStart');
  await untilStatus('Mengunduh');
  await until(() => served.includes(`stalled ${PACKAGE_PATH} ${stallAfter}`), 'the first answer to stall');
  await until(async () => (await frames()).some((f) => f.cStatus === 'Mengunduh' && f.cPct !== '0.0%'), 'progress before the pause');
  assert.equal(await s.page.evaluate(() => document.getElementById('cPause').disabled), false);

  // Pause: the transfer ends, what arrived stays in the package file.
  await click(s, '#cPause');
  await untilStatus('Dijeda');
  const kept = fs.statSync(packageFile).size;
  assert.ok(kept > 0 && kept <= stallAfter, `kept ${kept} bytes`);
  assert.equal(await text(s, '#cPct'), ((kept / size) * 100).toFixed(1) + '%');
  assert.equal(await text(s, '#cHave'), `${formatMB(kept)} / ${formatMB(size)}`);
  assert.equal(await text(s, '#cSpeed'), '–');
  assert.deepEqual(
    await s.page.evaluate(() => ['cStart', 'cPause', 'cInstall'].map((id) => [document.getElementById(id).textContent, document.getElementById(id).disabled])),
    [['Lanjutkan download', false], ['Jeda', true], ['Pasang ke FiveM', true]],
  );

  // Resume: the server is asked for the rest only, and the package is complete.
  await click(s, '#cStart');
  await untilStatus('Siap dipasang');
  assert.deepEqual(
    packageRequests().map((l) => l.split(' ').pop()),
    ['-', `bytes=${kept}-`],
    served.join('\n'),
  );
  assert.equal(sha256(fs.readFileSync(packageFile)), sha256(pkg));
  assert.equal(await text(s, '#cPct'), '100.0%');
  assert.equal(await text(s, '#cHave'), `${formatMB(size)} / ${formatMB(size)}`);
  assert.equal(await s.page.evaluate(() => document.getElementById('cInstall').disabled), false);
  assert.equal(await s.page.evaluate(() => document.getElementById('cStart').disabled), true);

  // Live progress: several distinct percentages while downloading, never
  // going back, with speed and time left shown.
  const seen = await frames();
  const live = seen.filter((f) => f.cStatus === 'Mengunduh');
  const pcts = live.map((f) => parseFloat(f.cPct));
  assert.ok(new Set(pcts.filter((p) => p > 0 && p < 100)).size >= 2, JSON.stringify(seen));
  assert.deepEqual(pcts, [...pcts].sort((a, b) => a - b), JSON.stringify(seen));
  assert.ok(live.some((f) => /^\d+(\.\d+)? (B|KB|MB)\/s · \d+ dtk$/.test(f.cSpeed)), JSON.stringify(seen));
  const pausedPct = parseFloat(((kept / size) * 100).toFixed(1));
  assert.ok(pcts.some((p) => p > pausedPct && p < 100), `progress after the resume: ${JSON.stringify(seen)}`);

  // Install: the package's files in FiveM's server cache, the old files it
  // does not replace kept, the old tree backed up beside it.
  await click(s, '#cInstall');
  await untilStatus('Terpasang');
  await untilText(s, '#toast', 'Cache server terpasang.', explain);
  assert.equal(await text(s, '#cInstalled'), `Versi ${VERSION}`);
  assert.ok((await frames()).some((f) => f.cStatus === 'Memasang…'), 'the installing state was shown');

  const installed = readTree(target);
  const expected = { ...oldTree, ...files };
  assert.deepEqual(Object.keys(installed).sort(), Object.keys(expected).sort());
  for (const [rel, body] of Object.entries(expected)) assert.ok(installed[rel].equals(body), `${rel} has the package's content`);
  const dataItems = fs.readdirSync(path.dirname(target));
  const backups = dataItems.filter((n) => n.startsWith('server-cache-priv.ovk-backup-'));
  assert.equal(backups.length, 1, dataItems.join(', '));
  assert.match(backups[0], /^server-cache-priv\.ovk-backup-\d{8}T\d{6}\.\d{9}$/);
  const backup = readTree(path.join(path.dirname(target), backups[0]));
  assert.deepEqual(Object.keys(backup).sort(), Object.keys(oldTree).sort());
  assert.ok(backup['resources/ovk_map/fxmanifest.lua'].equals(oldTree['resources/ovk_map/fxmanifest.lua']));
  assert.deepEqual(dataItems.filter((n) => n.startsWith('.ovk-cache-stage-')), []);
  // The package stays where it was downloaded.
  assert.equal(fs.statSync(packageFile).size, size);

  // Reloading the information shows the installed version (the fields are
  // blanked first so that only the new answer can fill them).
  await s.page.evaluate(() => ['cStatus', 'cInstalled'].forEach((id) => (document.getElementById(id).textContent = '')));
  await click(s, '#cacheReload');
  await untilStatus('Terpasang');
  assert.equal(await text(s, '#cInstalled'), `Versi ${VERSION}`);
  assert.equal(served.filter((l) => l.startsWith(`GET ${CACHE_HOST} ${MANIFEST_PATH} `)).length, 2);
  assert.equal(packageRequests().length, 2, 'no further package request');

  assert.deepEqual(s.consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
});

test('a package host that does not resolve: the error is shown and the download can be tried again', { skip: why ?? false }, async (t) => {
  const missing = 'https://hilang.orvanel-senmire.id/paket.zip';
  const { s, cacheDir, untilStatus, explain } = await openWorld(t, () => ({
    manifest: { version: 'v1', updated: '', size: 4096, url: missing, sha256: 'ab'.repeat(32) },
  }));
  await untilText(s, '#cSize', '4.00 KB', explain);
  assert.equal(await text(s, '#cUpdated'), 'v1');
  // The lookup fails at once, so the task's last event can come before the
  // answer to the start; either way the panel must end on the failure.
  for (let attempt = 0; attempt < 2; attempt++) {
    await s.page.evaluate(() => (document.getElementById('toast').textContent = ''));
    await click(s, '#cStart');
    await untilStatus('Gagal');
    await until(async () => (await text(s, '#toast')) !== '', 'the error toast');
    assert.ok((await text(s, '#toast')).startsWith(`GET "${missing}": `), await text(s, '#toast'));
    assert.equal(await s.page.evaluate(() => document.getElementById('toast').classList.contains('err')), true);
    const buttons = await s.page.evaluate(() => ['cStart', 'cPause', 'cInstall'].map((id) => [document.getElementById(id).textContent, document.getElementById(id).disabled]));
    assert.deepEqual(buttons, [['Lanjutkan download', false], ['Jeda', true], ['Pasang ke FiveM', true]]);
  }
  // Nothing was written for a package that never started.
  assert.equal(fs.existsSync(path.join(cacheDir, 'ovk-cache-v1.zip')), false);
  assert.deepEqual(s.consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
});
