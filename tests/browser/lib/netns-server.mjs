// HTTPS server for the namespace tests (netns.mjs starts it inside the
// namespace): answers JSON documents and files from disk, and prints one line
// per request.
//   node netns-server.mjs <address> <key> <cert> <site.json>
// site.json:
//   { "docs":  { "/url/path": <JSON value served there> },
//     "files": { "/url/path": { "file": "/abs/path",
//                               "chunkBytes": 65536,  // body written in pieces of this size
//                               "delayMs": 0,         // pause after each piece
//                               "stallAfter": null } },
//     "stamp": ["/url/path"] }   // docs whose "ts" is the current Unix second at every answer
// Files honour a single "Range: bytes=a-b" / "a-" / "-n" with 206 and
// Content-Range, 416 when it starts past the end; other Range forms are
// ignored and the whole file is sent (200), as servers may do.
// stallAfter: the first answer for that path stops after that many body bytes
// and keeps the connection open without sending more until the client goes
// away, so that a test can interrupt a download at a known point; later
// answers are complete.
// Output lines: "ready"; "<METHOD> <host> <url> <range or ->" per request;
// "stalled <path> <bytes>" and "aborted <path> <bytes sent>".
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import https from 'node:https';

const [address, keyFile, certFile, siteFile] = process.argv.slice(2);
const site = JSON.parse(fs.readFileSync(siteFile, 'utf8'));
const docs = site.docs ?? {};
const files = site.files ?? {};
const stamped = new Set(site.stamp ?? []);
const answered = new Map(); // path -> answers begun

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const say = (line) => process.stdout.write(line + '\n');

// The byte span a Range header asks for: { start, end } (inclusive), 'unsatisfiable',
// or null for "send everything".
function parseRange(header, size) {
  if (!header) return null;
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!m || (m[1] === '' && m[2] === '')) return null;
  if (m[1] === '') {
    const n = Number(m[2]);
    if (n === 0) return 'unsatisfiable';
    return { start: Math.max(0, size - n), end: size - 1 };
  }
  const start = Number(m[1]);
  const end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  if (start >= size) return 'unsatisfiable';
  if (end < start) return null;
  return { start, end };
}

async function sendFile(req, res, urlPath, served) {
  const fh = await fsp.open(served.file, 'r');
  try {
    const size = (await fh.stat()).size;
    const range = parseRange(req.headers.range, size);
    if (range === 'unsatisfiable') {
      res.writeHead(416, { 'Content-Range': `bytes */${size}` });
      res.end();
      return;
    }
    const { start, end } = range ?? { start: 0, end: size - 1 };
    const headers = { 'Content-Type': 'application/zip', 'Accept-Ranges': 'bytes', 'Content-Length': String(end - start + 1) };
    if (range) headers['Content-Range'] = `bytes ${start}-${end}/${size}`;
    res.writeHead(range ? 206 : 200, headers);

    const first = (answered.get(urlPath) ?? 0) === 0;
    answered.set(urlPath, (answered.get(urlPath) ?? 0) + 1);
    const stallAt = first && Number.isInteger(served.stallAfter) ? served.stallAfter : Infinity;
    const chunk = served.chunkBytes || 65536;
    const delay = served.delayMs || 0;
    let closed = false;
    const gone = new Promise((r) =>
      res.once('close', () => {
        closed = true;
        r();
      }),
    );
    let pos = start;
    let sent = 0;
    while (pos <= end && !closed) {
      if (sent >= stallAt) {
        say(`stalled ${urlPath} ${sent}`);
        await gone;
        break;
      }
      const n = Math.min(chunk, end - pos + 1, stallAt - sent);
      const buf = Buffer.alloc(n);
      const { bytesRead } = await fh.read(buf, 0, n, pos);
      if (bytesRead !== n) throw new Error(`short read of ${served.file}`);
      if (!res.write(buf)) await Promise.race([new Promise((r) => res.once('drain', r)), gone]);
      pos += n;
      sent += n;
      if (delay) await Promise.race([sleep(delay), gone]);
    }
    if (closed && pos <= end) {
      say(`aborted ${urlPath} ${sent}`);
      return;
    }
    res.end();
  } finally {
    await fh.close();
  }
}

const server = https.createServer({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) }, (req, res) => {
  const urlPath = new URL(req.url, 'https://x').pathname;
  say(`${req.method} ${req.headers.host} ${req.url} ${req.headers.range ?? '-'}`);
  // A client that leaves mid-answer must not take the server down.
  res.on('error', () => {});
  if (Object.hasOwn(files, urlPath)) {
    sendFile(req, res, urlPath, files[urlPath]).catch((err) => {
      console.error(`netns-server: ${urlPath}: ${err.message}`);
      res.destroy();
    });
    return;
  }
  if (!Object.hasOwn(docs, urlPath)) {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found');
    return;
  }
  res.writeHead(200, { 'Content-Type': 'application/json' });
  const doc = stamped.has(urlPath) ? { ...docs[urlPath], ts: Math.floor(Date.now() / 1000) } : docs[urlPath];
  res.end(JSON.stringify(doc));
});
server.listen(443, address, () => say('ready'));
process.on('SIGTERM', () => {
  // A stalled answer would otherwise hold close() open for ever.
  server.closeAllConnections();
  server.close(() => process.exit(0));
});
