// The page the window probe shows: it exercises the host runtime from inside
// a real WebKit view and reports what it saw through the runtime itself.
#include "probe_page.h"

#include <array>

namespace ovk::windowprobe {

namespace {
// The policy allows scripts from the page's own origin only, so inline code would not run and both
// scripts are separate assets. early.js is a plain script in the head, so it finishes before
// probe.js starts.
constexpr std::string_view kIndex = R"HTML(<!doctype html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'self'">
<title>probe</title>
<script src="early.js"></script>
<link rel="stylesheet" href="probe.css">
</head><body>
<div class="bar" id="bar"><span>Orvanel Launcher</span><div class="controls"><button id="btnClose">X</button></div></div>
<script src="probe.js"></script>
</body></html>
)HTML";

// Takes its reading while the head is still being parsed; probe.js later reports it as earlyHost.
// The null check is needed because typeof null is also 'object'.
constexpr std::string_view kEarly = R"JS(
window.__sawHostEarly = typeof window.__ovkHost === 'object' && window.__ovkHost !== null;
)JS";

// The bar drags the window except over the 80 pixel controls at its right end. The drag test
// presses at width - 40, 20, the middle of the controls, and at 100, 20 on the bar, so these sizes
// must stay in step with it.
constexpr std::string_view kCSS = R"CSS(
html, body { margin: 0; width: 100%; height: 100%; background: #10302a; overflow: hidden; }
.bar { --ovk-drag: drag; app-region: drag; position: absolute; left: 0; top: 0; right: 0; height: 40px; background: #f0b25a; }
.controls { --ovk-drag: no-drag; app-region: no-drag; position: absolute; right: 0; top: 0; width: 80px; height: 40px; background: #86e3d3; }
.controls button { width: 80px; height: 40px; }
)CSS";

// The mode the host answers picks the path. In "buttons" the first load moves on to ?2 without
// calling ready, so ready is sent once, and the listeners are in place before it. In "checks",
// block is deliberately not awaited before release: a host serving one call at a time would never
// finish the pair. waitFor gives up after about 600 x 50 ms = 30 s, so missing events still reach
// the report. storedBefore is read before the key is written, and the navigation attempts come
// last because one that succeeded would discard this script and its results.
constexpr std::string_view kProbe = R"JS((async () => {
  const host = window.__ovkHost;
  const mode = (await host.call('mode', [])).data;
  if (mode === 'ambience') {
    await host.call('report', [{ ambience: host.ambience }]);
    return;
  }
  if (mode === 'buttons' && location.search !== '?2') {
    // A second page behind the first: going back would load this one again.
    location.href = 'index.html?2';
    return;
  }
  if (mode !== 'checks') {
    addEventListener('keydown', (e) => host.call('key', [e.key]));
    for (const type of ['mousedown', 'mouseup']) {
      addEventListener(type, (e) => host.call('mouse', [type + ' ' + e.button]));
    }
    addEventListener('resize', () => host.call('resized', [innerWidth]));
    await host.call('ready', [location.search]);
    return;
  }
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (cond) => { for (let i = 0; i < 600 && !cond(); i++) await sleep(50); };
  const out = {};
  out.earlyHost = window.__sawHostEarly === true;
  out.frozen = Object.isFrozen(host);
  try { host.call = null; } catch (e) {}
  try { window.__ovkHost = null; } catch (e) {}
  out.replaceIgnored = window.__ovkHost === host && typeof host.call === 'function';
  out.echo = await host.call('echo', [1, 'x', { a: null }, undefined]);
  out.unicode = await host.call('echo', ['é ✓ \u2028']);
  out.empty = await host.call('echo', []);
  out.fail = await host.call('fail', []);
  out.badArgs = await host.call('echo', 'x').then(() => 'resolved', () => 'rejected');
  out.noAnswer = await host.call('throw', []).then(() => 'resolved', (e) => e.message);
  // The call address answers the runtime's own posts only.
  const status = (p) => p.then(async (r) => [r.status, await r.text()], () => 'failed');
  out.strayLoad = await status(fetch('.host/call'));
  out.malformed = await status(fetch('.host/call', { method: 'POST', body: '{"name":1}' }));
  const blocked = host.call('block', []);
  out.overlap = [await host.call('release', []), await blocked];
  const got = [];
  const other = [];
  host.on('cache:progress', (p) => got.push(p));
  const off = host.on('cache:progress', (p) => other.push(p));
  off();
  await host.call('emit', []);
  await waitFor(() => got.length >= 5);
  out.events = got;
  out.removedListenerCalls = other.length;
  out.storedBefore = localStorage.getItem('probe.key');
  localStorage.setItem('probe.key', 'kept');
  out.clipboard = await host.call('clipboard', ['teks ✓ disalin']);
  const css = await fetch('probe.css');
  out.cssType = css.headers.get('content-type');
  out.missing = await fetch('nope.js').then((r) => r.status, () => 'failed');
  out.popup = window.open('ovk://app/index.html') === null;
  const start = location.href;
  location.href = 'http://127.0.0.1:9/';
  await sleep(500);
  location.href = 'ovk://other/index.html';
  await sleep(500);
  location.href = 'ovk://app/.host/call';
  await sleep(500);
  out.stayed = location.href === start;
  await host.call('report', [out]);
})();
)JS";

// The views point into literals that live as long as the program, and their sizes leave out the
// terminating null. reinterpret_cast is not allowed in a constant expression, so the table is
// const, not constexpr.
const std::array<page::Asset, 4> kAssets = {{
    {"index.html", "text/html; charset=utf-8", {reinterpret_cast<const unsigned char*>(kIndex.data()), kIndex.size()}},
    {"early.js",
     "text/javascript; charset=utf-8",
     {reinterpret_cast<const unsigned char*>(kEarly.data()), kEarly.size()}},
    {"probe.css", "text/css; charset=utf-8", {reinterpret_cast<const unsigned char*>(kCSS.data()), kCSS.size()}},
    {"probe.js",
     "text/javascript; charset=utf-8",
     {reinterpret_cast<const unsigned char*>(kProbe.data()), kProbe.size()}},
}};
}  // namespace

// Strips every leading slash, then needs an exact name: "//probe.css" finds probe.css, while
// "index.html?2" finds nothing, so the query must be removed beforehand. The result points into
// the static table and must not be freed.
const page::Asset* findProbeAsset(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // "/" is empty once stripped, so the root serves the index.
  if (path.empty()) path = "index.html";
  for (const auto& a : kAssets) {
    if (a.path == path) return &a;
  }
  // Null means no such asset, as for the nope.js the page requests on purpose.
  return nullptr;
}

}  // namespace ovk::windowprobe
