// End to end: the page in Chromium, the real C++ host in ovk-devhost, and
// the community's configuration, status and Discord documents served over
// HTTPS by a local server. Everything runs inside a network namespace this
// test creates: the build's own host names resolve there (through
// /etc/netns/<ns>/hosts) to a documentation address on the namespace's
// loopback, and a CA made for this run is the only one trusted there. No
// packet leaves the namespace.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPage, buildSettings, watchFiveMLaunch } from './lib/harness.mjs';
import { netnsSkipReason, openNamespace, hostOf } from './lib/netns.mjs';
import { until, untilText, click } from './home-fixtures.mjs';

const why = netnsSkipReason();

test('home screen end to end: documents from the community endpoints, connect reaches FiveM', { skip: why ?? false }, async (t) => {
  const settings = buildSettings();
  const configHost = hostOf(settings.OVK_CONFIG_URL);
  const statusHost = settings.OVK_STATUS_HOST;
  const discordHost = settings.OVK_DISCORD_API_HOST;
  // The namespace with the three host names, its trust store and hosts file.
  const net = await openNamespace('ovk-home-e2e', [configHost, statusHost, discordHost]);
  t.after(() => net.close());
  const tmp = net.tmp;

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
  const { served } = await net.serve({ docs });

  // A FiveM installation, and the launch watched as the dev host's system
  // makes it (harness.mjs, watchFiveMLaunch).
  const local = path.join(tmp, 'local');
  const roaming = path.join(tmp, 'roaming');
  fs.mkdirSync(path.join(local, 'FiveM', 'FiveM.app'), { recursive: true });
  fs.mkdirSync(path.join(roaming, 'CitizenFX'), { recursive: true });
  fs.writeFileSync(path.join(local, 'FiveM', 'FiveM.app', 'CitizenFX.ini'), '[Game]\nIVPath=C:\\GTAV\n');
  fs.writeFileSync(path.join(local, 'FiveM', 'FiveM.exe'), 'MZ');
  const launch = watchFiveMLaunch(tmp);

  const devhost = await net.startDevHost({ env: { LOCALAPPDATA: local, APPDATA: roaming, ...launch.env } });
  const browser = await net.startBrowser();
  const s = await openPage(browser, devhost, { runtime: false });
  net.defer(() => s.close());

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
  await until(() => launch.seen(), 'the FiveM launch');
  const fivem = path.join(local, 'FiveM', 'FiveM.exe');
  assert.deepEqual(launch.seen(), launch.expected(fivem, `fivem://connect/${settings.OVK_GATE_MAIN_HOST}:30120`));

  assert.ok(served.some((l) => l.startsWith(`GET ${configHost} ${new URL(settings.OVK_CONFIG_URL).pathname}`)), served.join('\n'));
  assert.ok(served.some((l) => l.startsWith(`GET ${statusHost} /data/server.json`)), served.join('\n'));
  assert.deepEqual(s.consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
});
