// Runs the real launcher window under Xvfb inside a network namespace of its
// own (nothing but loopback, so the launcher's fetches fail at once and no
// packet leaves the machine), with a settings file that already holds the
// community's last configuration and status, as after an earlier run. Used
// by the window screenshot test and by the CPU benchmark.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function have(cmd) {
  return spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0;
}

// The launcher a window test runs (built beside the dev host that CTest
// names in OVK_DEVHOST), and why the test must be skipped here, or null.
export function windowTestLauncher(launcherDir, extraTools = []) {
  const bin = launcherDir ? path.join(launcherDir, 'orvanel-launcher') : null;
  const tools = ['ip', 'Xvfb', 'xdotool', 'import', 'convert', 'dbus-run-session', ...extraTools];
  const why =
    process.getuid?.() !== 0
      ? 'needs root for a network namespace'
      : !bin || !fs.existsSync(bin)
        ? 'needs the orvanel-launcher binary beside OVK_DEVHOST'
        : !tools.every(have)
          ? `needs ${tools.join(', ')}`
          : null;
  return { bin, why };
}

export function run(cmd, args, opts = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', ...opts });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What an earlier run would have stored: the remote configuration with news
// and links, and a status document fetched a moment ago (its next attempt
// lies ahead, so the launcher answers from this copy without fetching).
export function seededSettings(nowMs = Date.now()) {
  return {
    musicEnabled: false,
    remoteConfig: {
      serverName: 'Orvanel Senmire',
      links: {
        discord: 'https://discord.gg/orvanel',
        website: 'https://orvanel-senmire.id',
        rules: 'https://orvanel-senmire.id/aturan',
        store: 'https://orvanel-senmire.id/toko',
        tiktok: 'https://www.tiktok.com/@orvanel',
      },
      news: [
        { day: '15', month: 'DES', title: 'Gerbang Jakarta dibuka', body: 'Relay baru untuk pemain di barat Senmire. Pilih gerbang Jakarta di panel Gerbang.' },
        { day: '09', month: 'DES', title: 'Festival lentera', body: 'Kota tua menyalakan seribu lentera. Datang sebelum tengah malam.' },
        { day: '02', month: 'DES', title: 'Musim dingin', body: 'Salju turun di pegunungan utara; jalan ke kastil ditutup sementara.' },
      ],
    },
    remoteConfigAt: nowMs,
    serverStatus: {
      ts: Math.floor(nowMs / 1000),
      server: { online: true, players: 57, max: 128 },
      gates: [
        { id: 'utama', status: 'ok', ping_ms: 23 },
        { id: 'jakarta', status: 'warn', ping_ms: 41 },
      ],
      providers: [{ id: 'indihome', label: 'IndiHome', saran: 'jakarta' }],
    },
    serverStatusNextAttempt: nowMs + 3600 * 1000,
  };
}

// Starts Xvfb and one program in a fresh namespace; returns handles to
// drive and to stop everything again. `prepare(dirs)`, when given, runs
// once the folders exist and before the program starts (to lay out files
// the program should find there). `netns` names a namespace the caller made
// and keeps (one whose hosts file and trust store serve the community's
// host names locally); without it a namespace with only loopback is made.
export async function startInNamespace({ program, args = [], settings = seededSettings(), tag = 'win', prepare = null, netns = null }) {
  const ns = netns ?? `ovk-${tag}-${process.pid}-${Date.now() % 100000}`;
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `ovk-${tag}-`));
  const undo = [];
  const stop = async () => {
    for (const fn of undo.splice(0).reverse()) {
      try {
        await fn();
      } catch (err) {
        console.error('cleanup:', err.message);
      }
    }
    fs.rmSync(home, { recursive: true, force: true });
  };
  try {
    if (!netns) {
      run('ip', ['netns', 'add', ns]);
      undo.push(() => run('ip', ['netns', 'del', ns]));
      run('ip', ['netns', 'exec', ns, 'ip', 'link', 'set', 'lo', 'up']);
    }

    const dirs = {
      HOME: home,
      APPDATA: path.join(home, 'roaming'),
      LOCALAPPDATA: path.join(home, 'local'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_RUNTIME_DIR: path.join(home, 'run'),
    };
    for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
    if (settings) {
      fs.mkdirSync(path.join(dirs.APPDATA, 'ovk-launcher'), { recursive: true });
      fs.writeFileSync(path.join(dirs.APPDATA, 'ovk-launcher', 'settings.json'), JSON.stringify(settings));
    }
    if (prepare) await prepare(dirs);

    // Xvfb tells its display number through a pipe.
    const xvfb = spawn('ip', ['netns', 'exec', ns, 'Xvfb', '-displayfd', '3', '-screen', '0', '1280x720x24', '-nolisten', 'tcp', '-nolisten', 'unix'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    undo.push(() => xvfb.kill('SIGTERM'));
    const display = await new Promise((resolve, reject) => {
      let buf = '';
      xvfb.stdio[3].on('data', (d) => {
        buf += d;
        if (buf.includes('\n')) resolve(':' + buf.trim());
      });
      xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
    });

    const env = { PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: display, NO_AT_BRIDGE: '1', ...dirs };
    // A process group of its own: the session bus and whatever it starts
    // (accessibility bus launchers) go down with the program, instead of
    // outliving it with our output pipes open and keeping node alive.
    const child = spawn('ip', ['netns', 'exec', ns, 'dbus-run-session', '--', program, ...args], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    const signalGroup = (sig) => {
      try {
        process.kill(-child.pid, sig);
      } catch {
        // the group is already gone
      }
    };
    undo.push(async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await Promise.race([new Promise((r) => child.once('exit', r)), sleep(5000)]);
      }
      signalGroup('SIGTERM');
      await sleep(200);
      signalGroup('SIGKILL');
      child.stdout.destroy();
      child.stderr.destroy();
    });

    // X clients run inside the namespace too, where the display's abstract
    // socket is this Xvfb's; outside it the same display number may belong
    // to another X server on the machine.
    const x = (cmd, a) => run('ip', ['netns', 'exec', ns, cmd, ...a], { env: { ...process.env, DISPLAY: display } });
    return { ns, home, display, child, env, x, output: () => output, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}

// The window id of the first mapped top-level window named `title`.
export async function waitForWindow(w, title, timeoutMs = 120000) {
  const start = Date.now();
  for (;;) {
    const r = spawnSync('ip', ['netns', 'exec', w.ns, 'xdotool', 'search', '--onlyvisible', '--name', title], {
      encoding: 'utf8',
      env: { ...process.env, DISPLAY: w.display },
    });
    const id = r.stdout.trim().split('\n')[0];
    if (id) return id;
    if (w.child.exitCode !== null) throw new Error(`the program ended early: ${w.output()}`);
    if (Date.now() - start > timeoutMs) throw new Error(`no window "${title}" appeared: ${w.output()}`);
    await sleep(200);
  }
}

// CPU time (user + system, in clock ticks) of a process and all its
// descendants, read from /proc.
export function treeTicks(rootPid) {
  const children = new Map();
  const ticks = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
    } catch {
      continue;
    }
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const ppid = Number(f[1]);
    ticks.set(Number(d), Number(f[11]) + Number(f[12]));
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(d));
  }
  let total = 0;
  const todo = [rootPid];
  while (todo.length) {
    const p = todo.pop();
    total += ticks.get(p) ?? 0;
    todo.push(...(children.get(p) ?? []));
  }
  return total;
}

// The first descendant of `rootPid` whose command name starts with `name`
// (the kernel keeps 15 characters of it).
export function findDescendant(rootPid, name) {
  const want = name.slice(0, 15);
  const children = new Map();
  const comm = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      comm.set(Number(d), stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch {
      // gone meanwhile
    }
  }
  const todo = [...(children.get(rootPid) ?? [])];
  while (todo.length) {
    const p = todo.shift();
    if ((comm.get(p) ?? '').startsWith(want)) return p;
    todo.push(...(children.get(p) ?? []));
  }
  return null;
}
