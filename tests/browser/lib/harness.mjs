// Browser-test harness: Debian's Chromium driven by playwright-core, the page
// served from renderer/ on disk, and the real host runtime over a transport
// the test scripts.
//
// Typical use (node --test):
//
//   import { test, before, after } from 'node:test';
//   import { browserForFile, openPage, ok, fail } from './lib/harness.mjs';
//   let browser, site;
//   browserForFile((b, s) => ([browser, site] = [b, s]));   // or startBrowser()/servePage() by hand;
//   // a second argument is servePage's options, e.g. { replace: stubScripts() }
//   test('x', async () => {
//     const s = await openPage(browser, site, { host: { config: () => ok({ version: '1.1.0' }) } });
//     try { ... s.page ..., s.calls, await s.fire('cache:progress', {...}) } finally { await s.close(); }
//   });
//
// API
//
// startBrowser() -> playwright Browser
//   /usr/bin/chromium (override: env OVK_CHROMIUM) headless, sandbox and GPU
//   off, background traffic off, fresh empty profile per context. Host names
//   never resolve (only literal loopback addresses are reachable), so the
//   page cannot reach the outside even through the font service.
//
// servePage({ replace, routes }) -> { url, port, root, close() }
//   Static server on 127.0.0.1 (random port) for renderer/, correct MIME
//   types, no caching. index.html gets the @OVK_*@ build settings filled in
//   from cmake/BuildSettings.cmake, as the build does. `replace` maps a path
//   relative to renderer/ ('app.js') to a string served instead of the file,
//   or to null for a 404. `routes` maps an absolute URL path ('/x.js') to
//   { type, body } for extra files. STUB_SCRIPTS lists the screen scripts
//   (everything but bridge.js): servePage({ replace: stubScripts() }) loads
//   the page without screen logic.
//
// openPage(browser, site, options) -> session
//   options:
//     host: { [command]: (args, call) => Response | Promise<Response> }
//       answers of the scripted host. A handler that throws makes the call
//       reject (the shell could not deliver it). A command without handler
//       answers like the real host: ok false, "Operasi tidak dikenal".
//     runtime: false        do not install window.__ovkHost at all
//     ambience: 'light'     the tier the shell announces (__ovkHost.ambience;
//                           'full' when not given)
//     clock: true | { time } install playwright's fake clock before any
//                            script runs (session.clock is page.clock)
//     reducedMotion: true   the system asks for reduced motion
//     stub: ['app.js', ...]  serve these page files empty (works on the dev
//                            host too); stub: true stubs STUB_SCRIPTS;
//                            ...SCREEN_SCRIPTS names the screen files
//     path: 'index.html'    page to open; waitUntil: 'load'
//     beforeGoto(session)   hook run after setup, before navigation
//   session:
//     page, context, clock
//     calls               every host call so far: { name, args, raw } where
//                         raw are the JSON texts the shell would send and
//                         args their parsed values
//     callsTo(name)       the calls of one command
//     setHandler(name, fn) change an answer while the page runs
//     fire(event, payload) deliver a host event to every listener
//     listeners(event)     number of page listeners of an event
//     quiet()              resolves once every host call so far is answered
//                          in the page and what the answers set off has run
//                          (no fixed wait: "nothing more happened" checks)
//     consoleErrors        page errors and console.error texts
//     requests             every URL the page requested
//     close()
//
// screenshotPixels(page, png) -> { width, height, rgb(x, y) }
//   the pixels of a screenshot, decoded by the browser in `page`.
//
// ok(data) / fail(message)  Response envelopes; deferred() a promise with
// resolve/reject outside, for answers that arrive when the test says so.
//
// Real host (end to end):
//   devHostPath() -> path of ovk-devhost (env OVK_DEVHOST) or null
//   startDevHost({ bin, env }) -> { url, port, home, dialog(kind, path),
//     effects(), call(name, args), close() }
//   Runs `ovk-devhost --port 0` with APPDATA, LOCALAPPDATA, USERPROFILE,
//   HOME and XDG folders in a fresh temp folder (env adds to or overrides
//   them) and reads `listening on http://127.0.0.1:PORT` from its first
//   line. open it with openPage(browser, devhost, { runtime: false }).
//   devHostOnWindows() -> true when the dev host under test is the Windows
//     build under Wine (OVK_DEVHOST_DRIVE_C names its prefix's C: drive).
//   watchFiveMLaunch(dir) -> { env, seen(), expected(program, connectURL) }
//     how the dev host's FiveM launch is seen on its system: give `env` to
//     startDevHost; seen() is the launch once made (else false), to compare
//     with expected(...) for the FiveM.exe path and fivem://connect/ URL.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { before, after } from 'node:test';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..', '..');
export const rendererRoot = path.join(repoRoot, 'renderer');

// The screens: app.js (shared helpers and home) and the panel files that plug
// into it; stubbing app.js means stubbing them too.
export const SCREEN_SCRIPTS = ['app.js', 'panels-settings.js', 'panels-cache.js'];
export const STUB_SCRIPTS = ['security.js', 'audio.js', 'scene.js', 'keybinds.js', 'home-status.js', ...SCREEN_SCRIPTS];
export function stubScripts(names = STUB_SCRIPTS) {
  return Object.fromEntries(names.map((n) => [n, '// stubbed by the test\n']));
}

export const ok = (data = null) => ({ ok: true, data });
export const fail = (error) => ({ ok: false, data: null, error });
export function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const UNKNOWN = 'Operasi tidak dikenal';
export const SLOW_MACHINE_MS = 300_000;

// ---------------------------------------------------------------- browser

export async function startBrowser() {
  return chromium.launch({
    executablePath: process.env.OVK_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    timeout: SLOW_MACHINE_MS,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-dev-shm-usage',
      '--autoplay-policy=no-user-gesture-required',
      // Names never resolve: the page may reach literal loopback addresses only.
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost',
    ],
  });
}

// ---------------------------------------------------------------- page server

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.mp3': 'audio/mpeg',
  '.woff2': 'font/woff2',
  '.ico': 'image/x-icon',
};

let settingsCache = null;
// The OVK_* defaults of cmake/BuildSettings.cmake, as configure_file sees them.
// browserForFile(ready, pageOptions): one browser and one page server (with
// servePage's options) for the whole test file, started before its first
// test and closed after its last; ready(browser, site) hands them to the file.
export function browserForFile(ready, pageOptions = {}) {
  let browser;
  let site;
  before(async () => {
    browser = await startBrowser();
    site = await servePage(pageOptions);
    ready(browser, site);
  });
  after(async () => {
    await browser?.close();
    await site?.close();
  });
}

// The pixels of a PNG (a screenshot), decoded by the browser in `page`:
// { width, height, rgb(x, y) } with rgb an [r, g, b] triple.
export async function screenshotPixels(page, png) {
  const { width, height, data } = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return { width: c.width, height: c.height, data: Array.from(g.getImageData(0, 0, c.width, c.height).data) };
  }, png.toString('base64'));
  const rgb = (x, y) => data.slice((y * width + x) * 4, (y * width + x) * 4 + 3);
  return { width, height, rgb };
}

export function buildSettings() {
  if (settingsCache) return settingsCache;
  const text = fs.readFileSync(path.join(repoRoot, 'cmake', 'BuildSettings.cmake'), 'utf8');
  const out = {};
  for (const m of text.matchAll(/set\((OVK_[A-Z0-9_]+)\s+"([^"]*)"\s+CACHE/g)) out[m[1]] = m[2];
  settingsCache = out;
  return out;
}

export function configureHTML(text) {
  const s = buildSettings();
  return text.replace(/@([A-Za-z0-9_]+)@/g, (all, name) => (name in s ? s[name] : all));
}

function safeJoin(root, urlPath) {
  let rel;
  try {
    rel = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  rel = rel.replace(/^\/+/, '') || 'index.html';
  const full = path.resolve(root, rel);
  if (full !== root && !full.startsWith(root + path.sep)) return null;
  return { rel: path.relative(root, full).split(path.sep).join('/'), full };
}

export async function servePage({ replace = {}, routes = {}, root = rendererRoot } = {}) {
  const server = http.createServer(async (req, res) => {
    const urlPath = new URL(req.url, 'http://x').pathname;
    const send = (status, type, body) => {
      res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      res.end(body);
    };
    if (Object.hasOwn(routes, urlPath)) {
      const r = routes[urlPath];
      return send(r.status || 200, r.type || 'text/plain; charset=utf-8', r.body ?? '');
    }
    const target = safeJoin(root, urlPath);
    if (!target) return send(404, 'text/plain', 'not found');
    const type = MIME[path.extname(target.rel).toLowerCase()] || 'application/octet-stream';
    let body;
    if (Object.hasOwn(replace, target.rel)) {
      if (replace[target.rel] === null) return send(404, 'text/plain', 'not found');
      body = Buffer.from(replace[target.rel]);
    } else {
      try {
        body = await fsp.readFile(target.full);
      } catch {
        return send(404, 'text/plain', 'not found');
      }
    }
    if (type.startsWith('text/html')) body = configureHTML(body.toString('utf8'));
    send(200, type, body);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    port,
    root,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

// ---------------------------------------------------------------- scripted host

// The host runtime the page gets: the real one (src/shell_api/host_runtime.js)
// over the scripted transport (scripted_transport.js), joined as
// ovk_host_runtime in cmake/Embed.cmake joins it with a shell's transport.
let runtimeCache = null;
export function hostRuntime() {
  if (runtimeCache) return runtimeCache;
  const transport = fs.readFileSync(path.join(here, 'scripted_transport.js'), 'utf8');
  const core = fs.readFileSync(path.join(repoRoot, 'src', 'shell_api', 'host_runtime.js'), 'utf8');
  runtimeCache = `(() => {\n'use strict';\nif (window.__ovkHost) return;\n${transport}${core}})();\n`;
  return runtimeCache;
}

export async function openPage(browser, site, options = {}) {
  const {
    host = {},
    runtime = true,
    ambience = 'full',
    clock = false,
    reducedMotion = false,
    path: pagePath = 'index.html',
    waitUntil = 'load',
    beforeGoto,
    stub = [],
  } = options;
  const context = await browser.newContext({
    viewport: { width: 1280, height: 720 },
    reducedMotion: reducedMotion ? 'reduce' : 'no-preference',
    locale: 'id-ID',
    timezoneId: 'Asia/Jakarta',
  });
  // A loaded machine must never fail a test: waits are generous and bounded
  // only so that a page that truly hangs ends the run.
  context.setDefaultTimeout(SLOW_MACHINE_MS);
  context.setDefaultNavigationTimeout(SLOW_MACHINE_MS);
  const page = await context.newPage();
  const handlers = new Map(Object.entries(host));
  const session = {
    page,
    context,
    clock: page.clock,
    calls: [],
    consoleErrors: [],
    requests: [],
    callsTo(name) {
      return this.calls.filter((c) => c.name === name);
    },
    setHandler(name, fn) {
      handlers.set(name, fn);
    },
    async fire(event, payload) {
      await page.evaluate(([e, json]) => window.__ovkScriptedEvents.fire(e, json), [event, JSON.stringify(payload)]);
    },
    async listeners(event) {
      return page.evaluate((e) => window.__ovkScriptedEvents.count(e), event);
    },
    async quiet() {
      if (!runtime) throw new Error('quiet() needs the scripted host');
      const counts = () => page.evaluate(() => window.__ovkScriptedEvents.calls());
      const start = Date.now();
      for (;;) {
        // Each look is a task of its own in the page: when it finds every
        // call answered, what the answers set off has run (or made a call
        // of its own, which a second look would see).
        const first = await counts();
        if (first.sent === first.answered) {
          const second = await counts();
          if (second.sent === first.sent && second.answered === first.answered) return;
        }
        if (Date.now() - start > SLOW_MACHINE_MS) throw new Error(`host answers never all arrived: ${JSON.stringify(first)}`);
        await new Promise((r) => setTimeout(r, 10));
      }
    },
    async close() {
      await context.close();
    },
  };
  page.on('pageerror', (err) => session.consoleErrors.push(String(err && err.message)));
  page.on('console', (msg) => {
    if (msg.type() === 'error') session.consoleErrors.push(msg.text());
  });
  page.on('request', (req) => session.requests.push(req.url()));

  if (runtime) {
    await page.exposeFunction('__ovkScriptedCall', async (name, raw) => {
      const args = raw.map((t) => JSON.parse(t));
      const call = { name, args, raw };
      session.calls.push(call);
      const fn = handlers.get(name);
      const answer = fn ? await fn(args, call) : fail(UNKNOWN);
      return JSON.stringify(answer ?? ok(null));
    });
    await page.addInitScript((tier) => {
      window.__ovkScriptedAmbience = tier;
    }, ambience);
    await page.addInitScript(hostRuntime());
  }
  const stubbed = new Set(stub === true ? STUB_SCRIPTS : stub);
  if (stubbed.size) {
    await page.route(
      (u) => u.origin === new URL(site.url).origin && stubbed.has(u.pathname.replace(/^\/+/, '')),
      (route) => route.fulfill({ status: 200, contentType: 'text/javascript; charset=utf-8', body: '// stubbed by the test\n' }),
    );
  }
  if (clock) await page.clock.install(typeof clock === 'object' ? clock : {});
  if (beforeGoto) await beforeGoto(session);
  await page.goto(new URL(pagePath, site.url).href, { waitUntil });
  return session;
}

// ---------------------------------------------------------------- real dev host

export function devHostPath() {
  const p = process.env.OVK_DEVHOST;
  return p && fs.existsSync(p) ? p : null;
}

// An executable shell script; used for the wrappers that start a program
// inside a namespace and for stand-ins of outside programs.
export function script(file, body) {
  fs.writeFileSync(file, '#!/bin/sh\n' + body + '\n', { mode: 0o755 });
  return file;
}

export function devHostOnWindows() {
  return Boolean(process.env.OVK_DEVHOST_DRIVE_C);
}

// A dev host running under Wine (the Windows build's tests) sees the prefix's
// drive_c, named by OVK_DEVHOST_DRIVE_C, as C:, so a path the test hands it
// goes over in that spelling.
function hostPath(p) {
  const driveC = process.env.OVK_DEVHOST_DRIVE_C;
  if (!driveC || typeof p !== 'string') return p;
  const root = fs.realpathSync(driveC);
  const full = path.resolve(p);
  if (full !== root && !full.startsWith(root + '/')) return p;
  return 'C:\\' + full.slice(root.length + 1).replaceAll('/', '\\');
}

export async function startDevHost({ bin = devHostPath(), env = {} } = {}) {
  if (!bin) throw new Error('ovk-devhost not found: set OVK_DEVHOST');
  const home = await fsp.mkdtemp(path.join(os.tmpdir(), 'ovk-devhost-'));
  const dirs = {
    HOME: home,
    USERPROFILE: home,
    APPDATA: path.join(home, 'AppData', 'Roaming'),
    LOCALAPPDATA: path.join(home, 'AppData', 'Local'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
  };
  for (const d of Object.values(dirs)) await fsp.mkdir(d, { recursive: true });
  const child = spawn(bin, ['--port', '0'], {
    env: { PATH: process.env.PATH, LANG: 'C.UTF-8', ...dirs, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = once(child, 'exit');
  const lines = readline.createInterface({ input: child.stdout });
  const first = await Promise.race([
    once(lines, 'line').then(([l]) => l),
    exited.then(([code]) => {
      throw new Error(`ovk-devhost exited with ${code} before listening: ${stderr}`);
    }),
  ]);
  const m = /^listening on (http:\/\/127\.0\.0\.1:(\d+))$/.exec(first.trim());
  if (!m) {
    child.kill('SIGTERM');
    throw new Error(`unexpected first line of ovk-devhost: ${first}`);
  }
  const url = m[1] + '/';
  const post = async (p, body) => {
    const r = await fetch(url + p, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (!r.ok) throw new Error(`${p} answered ${r.status}`);
    return r.json();
  };
  return {
    url,
    port: Number(m[2]),
    home,
    process: child,
    stderr: () => stderr,
    call: (name, args = []) => post('call', { name, args }),
    dialog: (kind, p) => post('dialog', { kind, path: hostPath(p) }),
    effects: async () => (await fetch(url + 'effects')).json(),
    async close() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
      lines.close();
      await fsp.rm(home, { recursive: true, force: true });
      return child.exitCode;
    },
  };
}

// The launch as each system makes it. Linux: the dev host starts FiveM.exe
// with wine, and a `wine` stand-in first on PATH writes down its arguments.
// Windows: the dev host's process check runs tasklist and its launch Windows
// PowerShell, from System32 of the system's SystemRoot (Wine sets that for
// every program), where the Windows build's tests have put the test tree's
// stand-ins (tests/windows, windows.prefix); PowerShell's writes the script
// it was given to OVK_POWERSHELL_RECORD. PowerShell has ended, and the
// script is written, before the launch answers.
export function watchFiveMLaunch(dir) {
  if (!devHostOnWindows()) {
    const bin = path.join(dir, 'bin');
    const log = path.join(dir, 'wine.log');
    fs.mkdirSync(bin, { recursive: true });
    script(path.join(bin, 'wine'), `printf '%s\\n' "$@" > "${log}.part" && mv "${log}.part" "${log}"`);
    return {
      env: { PATH: `${bin}:${process.env.PATH}` },
      seen: () => fs.existsSync(log) && fs.readFileSync(log, 'utf8').trim().split('\n'),
      expected: (program, connectURL) => [program, connectURL],
    };
  }
  const record = path.join(dir, 'powershell-script.txt');
  return {
    env: { OVK_POWERSHELL_RECORD: hostPath(record) },
    seen: () => fs.existsSync(record) && fs.readFileSync(record, 'utf8'),
    expected: (program, connectURL) => desktopLaunchScript(hostPath(program), connectURL, hostPath(path.dirname(program))),
  };
}

// The script PowerShell runs: the desktop's Explorer opens the program, so
// that FiveM is not the launcher's child. Quotes in a value are doubled, as
// PowerShell reads them inside single quotes (typographic ones too).
function desktopLaunchScript(program, args, folder) {
  const q = (v) => `'${v.replace(/['\u2018\u2019\u201A\u201B]/g, (c) => c + c)}'`;
  return (
    "$ErrorActionPreference = 'Stop'; $shellWindows = (New-Object -ComObject Shell.Application).Windows(); " +
    '$desktopHandle = 0; $desktop = $shellWindows.FindWindowSW(0, 0, 8, [ref]$desktopHandle, 1); ' +
    "if (!$desktop) { throw 'Desktop Windows Explorer tidak tersedia.' }; " +
    `$desktopShell = $desktop.Document.Application; $desktopShell.ShellExecute(${q(program)}, ${q(args)}, ${q(folder)}, 'open', 1)`
  );
}
