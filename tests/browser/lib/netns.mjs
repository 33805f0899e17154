// A private network for end-to-end tests that need the community's own host
// names: a network namespace made for one test, whose loopback carries a
// documentation address, whose hosts file maps the given names to it and
// whose only trusted CA is one made for this run. An HTTPS server
// (netns-server.mjs), the dev host and Chromium all run inside it, so the
// launcher's own name resolution and certificate checks work unchanged and
// no packet leaves the namespace. The dev host also runs in a process
// namespace of its own, so that only its own children count as running
// programs.
//
//   const why = netnsSkipReason();          // null when the test can run
//   const net = await openNamespace('ovk-x', ['a.example.id', 'b.example.id']);
//   t.after(() => net.close());
//   const server = await net.serve({ docs: { '/x.json': {...} },
//                                    files: { '/p.zip': { file, chunkBytes, delayMs, stallAfter } } });
//   const devhost = await net.startDevHost({ env });
//   const browser = await net.startBrowser();
//
// Everything started through `net` is stopped by net.close(), in reverse
// order, and the namespace, its /etc/netns folder and the temp folder
// (net.tmp) are removed.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startBrowser, startDevHost, devHostPath, devHostOnWindows, script } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// TEST-NET-3: never routed on the internet, and not one of the address
// classes the cache client refuses, so it connects there as to any public
// server.
export const NS_ADDRESS = '203.0.113.10';

function have(cmd) {
  return spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0;
}

// Why a namespace test cannot run here, or null.
export function netnsSkipReason() {
  if (process.getuid?.() !== 0) return 'needs root to create a network namespace';
  if (!devHostPath()) return 'needs OVK_DEVHOST (the ovk-devhost binary)';
  if (!have('ip') || !have('openssl') || !have('unshare')) return 'needs ip, unshare and openssl';
  return null;
}

function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

export function hostOf(url) {
  return new URL(url).hostname;
}

// A CA and one server certificate for all the names, made now.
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

// Polls until fn gives a truthy value; the deadline only ends a run that is
// truly stuck.
async function until(fn, what, timeoutMs = 60000) {
  const start = Date.now();
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

let opened = 0;

export async function openNamespace(prefix, names) {
  const name = `${prefix}-${process.pid}-${++opened}`;
  const etc = `/etc/netns/${name}`;
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `${prefix}-`));
  const undo = [];
  const net = {
    name,
    tmp,
    address: NS_ADDRESS,
    // Runs fn at close(), before everything registered earlier.
    defer(fn) {
      undo.push(fn);
    },
    async close() {
      for (const fn of undo.splice(0).reverse()) {
        try {
          await fn();
        } catch (err) {
          console.error('cleanup:', err.message);
        }
      }
      fs.rmSync(tmp, { recursive: true, force: true });
    },
  };
  try {
    run('ip', ['netns', 'add', name]);
    net.defer(() => run('ip', ['netns', 'del', name]));
    fs.mkdirSync(path.join(etc, 'ssl', 'certs'), { recursive: true });
    net.defer(() => fs.rmSync(etc, { recursive: true, force: true }));
    run('ip', ['netns', 'exec', name, 'ip', 'link', 'set', 'lo', 'up']);
    run('ip', ['netns', 'exec', name, 'ip', 'addr', 'add', `${NS_ADDRESS}/32`, 'dev', 'lo']);
    net.certs = makeCertificates(tmp, names);
    // ip netns exec bind-mounts these over /etc/hosts and /etc/ssl.
    fs.writeFileSync(path.join(etc, 'hosts'), `127.0.0.1 localhost\n${NS_ADDRESS} ${names.join(' ')}\n`);
    fs.copyFileSync(net.certs.ca, path.join(etc, 'ssl', 'certs', 'ca-certificates.crt'));
  } catch (err) {
    await net.close();
    throw err;
  }

  // The HTTPS server of netns-server.mjs on port 443 of the namespace's
  // address. `served` collects its output lines as they come (one per
  // request, and its notes on stalled and aborted answers).
  net.serve = async (site) => {
    const siteFile = path.join(tmp, `site-${undo.length}.json`);
    fs.writeFileSync(siteFile, JSON.stringify(site));
    const child = spawn(
      'ip',
      ['netns', 'exec', name, process.execPath, path.join(here, 'netns-server.mjs'), NS_ADDRESS, net.certs.key, net.certs.cert, siteFile],
      { stdio: ['ignore', 'pipe', 'inherit'] },
    );
    const exited = once(child, 'exit');
    net.defer(async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
    });
    const served = [];
    readline.createInterface({ input: child.stdout }).on('line', (l) => served.push(l));
    await until(() => served.includes('ready') || child.exitCode !== null, 'the HTTPS server');
    if (!served.includes('ready')) throw new Error(`the HTTPS server exited with ${child.exitCode}`);
    return { served, process: child };
  };

  // The dev host also gets a process namespace of its own: its FiveM
  // process check reads /proc, and test programs running beside it start
  // stand-ins named FiveM.exe. unshare keeps SIGTERM to itself, so the
  // wrapper hands it on to the dev host and waits for it to finish. A
  // Windows program cannot tell that it runs in a network namespace (the
  // Linux dev host finds itself in /run/netns): the Windows dev host is told
  // that the network it sees is the test's own.
  net.startDevHost = async ({ env = {} } = {}) => {
    const network = devHostOnWindows() ? ' --network' : '';
    const bin = script(
      path.join(tmp, 'devhost'),
      [
        `ip netns exec ${name} unshare --pid --fork --mount-proc --kill-child "${devHostPath()}"${network} "$@" &`,
        'child=$!',
        // Without a readable child list, killing unshare takes the dev host down with it.
        `trap 'kids=$(cat /proc/$child/task/$child/children 2>/dev/null); if [ -n "$kids" ]; then kill -TERM $kids; else kill -KILL $child; fi' TERM INT`,
        'wait $child',
        'wait $child',
      ].join('\n'),
    );
    const devhost = await startDevHost({ bin, env });
    net.defer(() => devhost.close());
    return devhost;
  };

  net.startBrowser = async () => {
    const wrapper = script(path.join(tmp, 'chromium'), `exec ip netns exec ${name} /usr/bin/chromium "$@"`);
    const before = process.env.OVK_CHROMIUM;
    process.env.OVK_CHROMIUM = wrapper;
    let browser;
    try {
      browser = await startBrowser();
    } finally {
      if (before === undefined) delete process.env.OVK_CHROMIUM;
      else process.env.OVK_CHROMIUM = before;
    }
    net.defer(() => browser.close());
    return browser;
  };

  return net;
}
