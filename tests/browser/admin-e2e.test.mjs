// ovk-admin pack end to end: a tree packed by the admin tool, its manifest
// and package served over HTTPS on the community's own host names inside a
// network namespace, and the real host (through the dev host) reading the
// manifest, downloading, verifying and installing it into FiveM's server
// cache, which then holds the packed tree byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { buildSettings, SLOW_MACHINE_MS } from './lib/harness.mjs';
import { netnsSkipReason, openNamespace, hostOf } from './lib/netns.mjs';

const admin = process.env.OVK_ADMIN;
// Set when OVK_ADMIN is another build's ovk-admin (the Windows one under
// Wine): its package must be byte for byte the Linux one's.
const linuxAdmin = process.env.OVK_ADMIN_LINUX;
const why = netnsSkipReason() ?? (admin && fs.existsSync(admin) ? null : 'needs OVK_ADMIN (the ovk-admin binary)');

const CACHE_HOST = 'unduh.orvanel-senmire.id';
const VERSION = '2026.12.15-b';

// Every item below root: relative path -> bytes, folders as null.
function readTree(root) {
  const out = {};
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      const rel = path.relative(root, full);
      if (e.isDirectory()) {
        out[rel + '/'] = null;
        walk(full);
      } else {
        out[rel] = fs.readFileSync(full).toString('base64');
      }
    }
  };
  walk(root);
  return out;
}

async function until(fn, what) {
  const start = Date.now();
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() - start > SLOW_MACHINE_MS) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test('a package made by ovk-admin pack is fetched, verified and installed by the launcher', { skip: why ?? false }, async (t) => {
  const settings = buildSettings();
  const net = await openNamespace('ovk-admin-e2e', [hostOf(settings.OVK_CONFIG_URL), settings.OVK_STATUS_HOST, CACHE_HOST]);
  t.after(() => net.close());

  // Nested folders, empty folders, an empty file and one of several MiB.
  const src = path.join(net.tmp, 'server-cache-priv');
  const files = {
    'resources/ovk_map/stream/senmire.ymap': crypto.randomBytes(5 * 1024 * 1024 + 3),
    'resources/ovk_map/fxmanifest.lua': Buffer.from("fx_version 'cerulean'\ngame 'gta5'\n"),
    'resources/ovk_phone/html/app.js': Buffer.from('console.log("halo");\n'.repeat(5000)),
    'kosong.txt': Buffer.alloc(0),
    'resources/ovk_teks/catatan-peta-jalan-💡-ñ.txt': Buffer.from('Selamat datang di Senmire\n'),
  };
  for (const [rel, body] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(src, rel)), { recursive: true });
    fs.writeFileSync(path.join(src, rel), body);
  }
  fs.mkdirSync(path.join(src, 'folder-kosong', 'di-dalamnya-juga'), { recursive: true });

  const out = path.join(net.tmp, 'out');
  const packArgs = (dir) => ['pack', src, dir, '--version', VERSION, '--url-base', `https://${CACHE_HOST}/ovk/`, '--updated', '2026-12-15T08:30:00Z'];
  const packed = spawnSync(admin, packArgs(out), { encoding: 'utf8' });
  assert.equal(packed.status, 0, packed.stderr);
  if (linuxAdmin) {
    const linuxOut = path.join(net.tmp, 'out-linux');
    const linux = spawnSync(linuxAdmin, packArgs(linuxOut), { encoding: 'utf8' });
    assert.equal(linux.status, 0, linux.stderr);
    for (const name of [`ovk-cache-${VERSION}.zip`, 'manifest.json']) {
      assert.ok(fs.readFileSync(path.join(out, name)).equals(fs.readFileSync(path.join(linuxOut, name))), `${name} differs from the Linux pack`);
    }
  }
  const manifest = JSON.parse(fs.readFileSync(path.join(out, 'manifest.json'), 'utf8'));
  const zipFile = path.join(out, `ovk-cache-${VERSION}.zip`);
  assert.deepEqual(Object.keys(manifest), ['version', 'updated', 'size', 'url', 'sha256']);
  assert.equal(manifest.url, `https://${CACHE_HOST}/ovk/ovk-cache-${VERSION}.zip`);
  assert.match(manifest.updated, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);

  await net.serve({
    docs: {
      [new URL(settings.OVK_CONFIG_URL).pathname]: { cachePackage: { manifestUrl: `https://${CACHE_HOST}/ovk/manifest.json` } },
      '/ovk/manifest.json': manifest,
    },
    files: { [new URL(manifest.url).pathname]: { file: zipFile } },
  });
  const local = path.join(net.tmp, 'local');
  const app = path.join(local, 'FiveM', 'FiveM.app');
  fs.mkdirSync(app, { recursive: true });
  fs.writeFileSync(path.join(app, 'CitizenFX.ini'), '[Game]\n');
  const devhost = await net.startDevHost({ env: { LOCALAPPDATA: local, APPDATA: path.join(net.tmp, 'roaming') } });
  // The dev host listens on the namespace's own loopback: calls go from inside it.
  const call = (name) => {
    const r = spawnSync('ip', ['netns', 'exec', net.name, 'curl', '-sS', '--data-binary', JSON.stringify({ name, args: [] }),
      '-H', 'Content-Type: application/json', `${devhost.url}call`], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    return JSON.parse(r.stdout);
  };

  const info = call('cache:info');
  assert.equal(info.ok, true, JSON.stringify(info));
  assert.equal(info.data.version, VERSION);
  assert.equal(info.data.size, manifest.size);
  const started = call('cache:start');
  assert.equal(started.ok, true, JSON.stringify(started));
  // The download ends "done" (verified) or, after a failure, "paused".
  const ended = await until(async () => {
    const r = call('cache:info');
    return r.data?.status !== 'downloading' ? r : null;
  }, 'the download');
  assert.equal(ended.data.status, 'done', JSON.stringify(ended));
  const installed = call('cache:install');
  assert.equal(installed.ok, true, JSON.stringify(installed));
  assert.deepEqual(readTree(path.join(app, 'data', 'server-cache-priv')), readTree(src));
});
