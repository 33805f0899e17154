// The WebView2 window's transport for the host runtime: a call is a web
// message {id, name, args} and its answer the message {id, response} (or
// {id, error}); events arrive as messages {event, payload}. Where the runtime
// has no drag regions of its own ("message"), a press on the title bar asks
// the window to start a move.
const port = window.chrome && window.chrome.webview;
if (!port) return;
// Taken now, before any page script could replace them.
const post = port.postMessage.bind(port);
const listen = port.addEventListener.bind(port);
const ambience = '@AMBIENCE@';
const dragBy = '@DRAG@';

let nextId = 1;
const waiting = new Map();
const delivery = new Map();

listen('message', (e) => {
  const m = e.data;
  if (!m || typeof m !== 'object') return;
  if (typeof m.id === 'number') {
    const w = waiting.get(m.id);
    if (!w) return;
    waiting.delete(m.id);
    if (m.response && typeof m.response === 'object') w.resolve(m.response);
    else w.reject(new Error(typeof m.error === 'string' ? m.error : 'host call failed'));
  } else if (typeof m.event === 'string') {
    const to = delivery.get(m.event);
    if (to) to(m.payload);
  }
});

function send(name, texts) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    try {
      post({ id, name, args: texts });
    } catch (err) {
      waiting.delete(id);
      reject(err);
    }
  });
}

function watch(name, deliverTo) {
  delivery.set(name, deliverTo);
}

if (dragBy === 'message') {
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    let el = e.target;
    if (el && !(el instanceof Element)) el = el.parentElement;
    if (!el) return;
    if (getComputedStyle(el).getPropertyValue('--ovk-drag').trim() === 'drag') post({ drag: true });
  }, true);
}
