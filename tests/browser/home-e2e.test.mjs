// End to end: the page in Chromium, the real C++ host in ovk-devhost, and
// the community's configuration, status and Discord documents served over
// HTTPS by a local server. Everything runs inside a network namespace this
// test creates: the build's own host names resolve there (through
// /etc/netns/<ns>/hosts) to a documentation address on the namespace's
// loopback, and a CA made for this run is the only one trusted there. No
// packet leaves the namespace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startBrowser, openPage, startDevHost, devHostPath, buildSettings } from './lib/harness.mjs';
import { until, untilText, text, click } from './home-fixtures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const ADDRESS = '203.0.113.10';

function have(cmd) {
  return spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0;
}

const why =
  process.getuid?.() !== 0
    ? 'needs root to create a network namespace'
    : !devHostPath()
      ? 'needs OVK_DEVHOST (the ovk-devhost binary)'
      : !have('ip') || !have('openssl')
        ? 'needs ip and openssl'
        : null;

function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

function hostOf(url) {
  return new URL(url).hostname;
}

// A CA and one server certificate for the three host names, made now.
function makeCertificates(dir, names) {
  const p = (f) => path.join(dir, f);
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  run('openssl', ['req', '-x509', ...ec, '-keyout', p('ca.key'), '-out', p('ca.crt'), '-days', '2', '-subj', '/CN=ovk e2e test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  run('openssl', ['req', ...ec, '-keyout', p('srv.key'), '-out', p('srv.csr'), '-subj', `/CN=${names[0]}`]);
  fs.writeFileSync(p('srv.ext'), `subjectAltName=${names.map((n) => 'DNS:' + n).join(',')}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  run('openssl', ['x509', '-req', '-in', p('srv.csr'), '-CA', p('ca.crt'), '-CAkey', p('ca.key'), '-CAcreateserial',
    '-out', p('srv.crt'), '-days', '2', '-extfile', p('srv.ext')]);
  return { ca: p('ca.crt'), key: p('srv.key'), cert: p('srv.crt') };
}

function script(file, body) {
  fs.writeFileSync(file, '#!/bin/sh\n' + body + '\n', { mode: 0o755 });
  return file;
}

test('home screen end to end: documents from the community endpoints, connect reaches FiveM', { skip: why ?? false }, async (t) => {
  const settings = buildSettings();
  const configHost = hostOf(settings.OVK_CONFIG_URL);
  const statusHost = settings.OVK_STATUS_HOST;
  const discordHost = settings.OVK_DISCORD_API_HOST;
  const ns = `ovk-home-e2e-${process.pid}`;
  const etc = `/etc/netns/${ns}`;
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ovk-home-e2e-'));
  const undo = [];
  t.after(async () => {
    for (const fn of undo.reverse()) {
      try {
        await fn();
      } catch (err) {
        console.error('cleanup:', err.message);
      }
    }
    fs.rmSync(tmp, { recursive: true, force: true });
  });

  // The namespace, its loopback with the documentation address, its hosts
  // file and its trust store.
  run('ip', ['netns', 'add', ns]);
  undo.push(() => run('ip', ['netns', 'del', ns]));
  fs.mkdirSync(path.join(etc, 'ssl', 'certs'), { recursive: true });
  undo.push(() => fs.rmSync(etc, { recursive: true, force: true }));
  run('ip', ['netns', 'exec', ns, 'ip', 'link', 'set', 'lo', 'up']);
  run('ip', ['netns', 'exec', ns, 'ip', 'addr', 'add', `${ADDRESS}/32`, 'dev', 'lo']);
  const certs = makeCertificates(tmp, [configHost, statusHost, discordHost]);
  fs.writeFileSync(path.join(etc, 'hosts'), `127.0.0.1 localhost\n${ADDRESS} ${configHost} ${statusHost} ${discordHost}\n`);
  fs.copyFileSync(certs.ca, path.join(etc, 'ssl', 'certs', 'ca-certificates.crt'));

  // The community's documents.
  const nowS = Math.floor(Date.now() / 1000);
  const docs = {
    [new URL(settings.OVK_CONFIG_URL).pathname]: {
      serverName: 'Orvanel Senmire',
      links: { discord: settings.OVK_LINK_DISCORD, website: settings.OVK_LINK_WEBSITE, rules: 'https://orvanel-senmire.id/aturan', store: '', tiktok: '' },
      news: [
        { day: '15', month: 'DES', title: 'Gerbang Jakarta dibuka', body: 'Relay baru untuk pemain di barat.' },
        { day: '02', month: 'DES', title: 'Musim dingin', body: 'Salju turun di Senmire.' },
      ],
    },
    '/data/server.json': {
      ts: nowS,
      server: { online: true, players: 57, max: 128 },
      gates: [
        { id: 'utama', status: 'ok', ping_ms: 23 },
        { id: 'jakarta', status: 'warn', ping_ms: 41 },
      ],
      providers: [{ id: 'indihome', label: 'IndiHome', saran: 'jakarta' }],
    },
    [`/api/v10/invites/${settings.OVK_DISCORD_INVITE}`]: {
      guild: { name: 'Orvanel Senmire' },
      approximate_member_count: 1234567,
      approximate_presence_count: 4321,
    },
  };
  const docsFile = path.join(tmp, 'docs.json');
  fs.writeFileSync(docsFile, JSON.stringify(docs));

  const server = spawn('ip', ['netns', 'exec', ns, process.execPath, path.join(here, 'home-e2e-server.mjs'), ADDRESS, certs.key, certs.cert, docsFile], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  undo.push(() => server.kill('SIGTERM'));
  const served = [];
  const lines = readline.createInterface({ input: server.stdout });
  lines.on('line', (l) => served.push(l));
  await until(() => served.includes('ready'), 'the HTTPS server');

  // A FiveM installation and a stand-in for wine that writes down how it
  // was started.
  const local = path.join(tmp, 'local');
  const roaming = path.join(tmp, 'roaming');
  fs.mkdirSync(path.join(local, 'FiveM', 'FiveM.app'), { recursive: true });
  fs.mkdirSync(path.join(roaming, 'CitizenFX'), { recursive: true });
  fs.writeFileSync(path.join(local, 'FiveM', 'FiveM.app', 'CitizenFX.ini'), '[Game]\nIVPath=C:\\GTAV\n');
  fs.writeFileSync(path.join(local, 'FiveM', 'FiveM.exe'), 'MZ');
  const bin = path.join(tmp, 'bin');
  fs.mkdirSync(bin);
  const wineLog = path.join(tmp, 'wine.log');
  script(path.join(bin, 'wine'), `printf '%s\\n' "$@" > "${wineLog}.part" && mv "${wineLog}.part" "${wineLog}"`);

  const devhostBin = script(path.join(tmp, 'devhost'), `exec ip netns exec ${ns} "${devHostPath()}" "$@"`);
  const devhost = await startDevHost({ bin: devhostBin, env: { LOCALAPPDATA: local, APPDATA: roaming, PATH: `${bin}:${process.env.PATH}` } });
  undo.push(() => devhost.close());

  process.env.OVK_CHROMIUM = script(path.join(tmp, 'chromium'), `exec ip netns exec ${ns} /usr/bin/chromium "$@"`);
  const browser = await startBrowser();
  undo.push(() => browser.close());

  const s = await openPage(browser, devhost, { runtime: false });
  undo.push(() => s.close());

  // News, links and footer from the remote configuration.
  await until(async () => (await s.page.evaluate(() => document.querySelectorAll('#news .post').length)) === 2, 'two news posts');
  const home = await s.page.evaluate(() => ({
    ver: document.getElementById('barVer').textContent,
    posts: [...document.querySelectorAll('#news .post-title')].map((e) => e.textContent),
    nav: [...document.querySelectorAll('[data-link]')].map((b) => b.dataset.link),
    foot: [...document.getElementById('foot').children].map((e) => e.textContent),
  }));
  assert.deepEqual(home, {
    ver: 'v1.1.0',
    posts: ['Gerbang Jakarta dibuka', 'Musim dingin'],
    nav: ['rules'],
    foot: ['v1.1.0', 'Discord', 'Situs'],
  });

  // Online chip and status line from the status document.
  await untilText(s, 'onlineChip', '57 online');
  await untilText(s, 'meta', '57 / 128 jiwa di Senmire');
  assert.match(await s.page.evaluate(() => document.getElementById('onlineChip').title), /^Sumber status produksi · /);

  // Gate panel and Discord box.
  await click(s, '[data-tab="gate"]');
  await untilText(s, 'discordTxt', 'Orvanel Senmire: 1.234.567 member · 4.321 online');
  const note = await s.page.evaluate(() => document.querySelector('#gates .gate-note').textContent);
  assert.ok(note.startsWith(`Sumber ${statusHost} · `), note);

  // The seal connects to the first healthy gate and FiveM is started.
  await click(s, '[data-tab="home"]');
  await click(s, '#seal');
  await untilText(s, 'toast', 'Permintaan Connect Orvanel dikirim ke FiveM.');
  await until(() => fs.existsSync(wineLog), 'the stand-in FiveM launch');
  const launched = fs.readFileSync(wineLog, 'utf8').trim().split('\n');
  assert.deepEqual(launched, [path.join(local, 'FiveM', 'FiveM.exe'), `fivem://connect/${settings.OVK_GATE_MAIN_HOST}:30120`]);

  assert.ok(served.some((l) => l.startsWith(`GET ${configHost} ${new URL(settings.OVK_CONFIG_URL).pathname}`)), served.join('\n'));
  assert.ok(served.some((l) => l.startsWith(`GET ${statusHost} /data/server.json`)), served.join('\n'));
  assert.deepEqual(s.consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
});
