// ovk-admin status end to end: a stand-in game server and a gate on this
// machine's loopback, the status publisher writing the document from them,
// the document served over HTTPS on the community's status host inside a
// network namespace, and the real host (through the dev host) reading it and
// its page showing the server online with the published counts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { promisify } from 'node:util';
import { openPage, buildSettings } from './lib/harness.mjs';
import { netnsSkipReason, openNamespace, hostOf } from './lib/netns.mjs';
import { untilText } from './home-fixtures.mjs';

const admin = process.env.OVK_ADMIN;
const why = netnsSkipReason() ?? (admin && fs.existsSync(admin) ? null : 'needs OVK_ADMIN (the ovk-admin binary)');

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));

test('the document ovk-admin status publishes is shown on the home screen', { skip: why ?? false }, async (t) => {
  const settings = buildSettings();
  const ns = await openNamespace('ovk-status-e2e', [hostOf(settings.OVK_CONFIG_URL), settings.OVK_STATUS_HOST]);
  t.after(() => ns.close());

  // The game server's endpoint answers on its game port, slots as a string.
  const game = http.createServer((req, res) => {
    if (req.url !== '/dynamic.json') {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ clients: 57, sv_maxclients: '128', hostname: 'Orvanel Senmire' }));
  });
  const gate = net.createServer((socket) => socket.destroy());
  const gamePort = await listen(game);
  const gatePort = await listen(gate);
  ns.defer(() => new Promise((r) => game.close(r)));
  ns.defer(() => new Promise((r) => gate.close(r)));

  const config = path.join(ns.tmp, 'status.json');
  fs.writeFileSync(config, JSON.stringify({
    server: `http://127.0.0.1:${gamePort}`,
    gates: [{ id: 'utama', address: `127.0.0.1:${gatePort}` }],
    warnMs: 5000,
    badMs: 10000,
    providers: [{ id: 'indihome', label: 'IndiHome', saran: 'utama' }],
  }));
  const out = path.join(ns.tmp, 'www', 'data', 'server.json');
  fs.mkdirSync(path.dirname(out), { recursive: true });
  // Asynchronously: the stand-ins answer from this process.
  await promisify(execFile)(admin, ['status', config, out, '--once']);
  const published = JSON.parse(fs.readFileSync(out, 'utf8'));
  assert.deepEqual(published.server, { online: true, players: 57, max: 128 });
  assert.equal(published.gates[0].status, 'ok');

  const { served } = await ns.serve({
    docs: { [new URL(settings.OVK_CONFIG_URL).pathname]: { serverName: 'Orvanel Senmire' } },
    files: { '/data/server.json': { file: out } },
  });
  const devhost = await ns.startDevHost({ env: { LOCALAPPDATA: path.join(ns.tmp, 'local'), APPDATA: path.join(ns.tmp, 'roaming') } });

  // The status command as the page calls it, from inside the namespace.
  const r = spawnSync('ip', ['netns', 'exec', ns.name, 'curl', '-sS', '--data-binary', JSON.stringify({ name: 'server:status', args: [] }),
    '-H', 'Content-Type: application/json', `${devhost.url}call`], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const status = JSON.parse(r.stdout);
  assert.equal(status.ok, true, r.stdout);
  assert.equal(status.data.error, null, r.stdout);
  assert.deepEqual(status.data.data, published);

  const browser = await ns.startBrowser();
  const s = await openPage(browser, devhost, { runtime: false });
  ns.defer(() => s.close());
  await untilText(s, 'onlineChip', '57 online');
  await untilText(s, 'meta', '57 / 128 jiwa di Senmire');
  assert.ok(served.some((l) => l.startsWith(`GET ${settings.OVK_STATUS_HOST} /data/server.json`)), served.join('\n'));
});
