// HTTPS server for the end-to-end home test, run inside the test's own
// network namespace: answers the configuration, status and Discord invite
// documents given on the command line and prints one line per request.
//   node home-e2e-server.mjs <address> <key> <cert> <documents.json>
// documents.json maps a URL path to the JSON value served there.
import fs from 'node:fs';
import https from 'node:https';

const [address, keyFile, certFile, docsFile] = process.argv.slice(2);
const docs = JSON.parse(fs.readFileSync(docsFile, 'utf8'));

const server = https.createServer({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) }, (req, res) => {
  const path = new URL(req.url, 'https://x').pathname;
  process.stdout.write(`${req.method} ${req.headers.host} ${req.url}\n`);
  if (!Object.hasOwn(docs, path)) {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found');
    return;
  }
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(docs[path]));
});
server.listen(443, address, () => process.stdout.write('ready\n'));
process.on('SIGTERM', () => server.close(() => process.exit(0)));
