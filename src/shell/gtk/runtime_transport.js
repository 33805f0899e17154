// The window's transport for the host runtime: a call is a POST to the call
// address inside the app origin; events arrive as calls of __ovkHostEmit,
// which the window evaluates in the page. Also starts window moves from the
// title bar.
const ports = window.webkit && window.webkit.messageHandlers;
if (!ports || !ports.ovkDrag) return;
const dragPort = ports.ovkDrag;
// Taken now, before any page script could replace them. A plain request
// rather than fetch(): fetch's body streams run script of their own, which
// a page hidden beside the game pays for at every status poll.
const Request = window.XMLHttpRequest;
const parse = JSON.parse;
const stringify = JSON.stringify;
// The tier the window chose at start (ambience_tier.h).
const ambience = '@AMBIENCE@';

function send(name, texts) {
  return new Promise((resolve, reject) => {
    const x = new Request();
    x.open('POST', '@CALL_URI@');
    x.onload = () => {
      if (x.status !== 200) return reject(new Error(x.responseText || 'host call failed'));
      try { resolve(parse(x.responseText)); } catch (err) { reject(err); }
    };
    x.onerror = x.onabort = () => reject(new Error('host call failed'));
    x.send(stringify({ name, args: texts }));
  });
}

const delivery = new Map();
function watch(name, deliverTo) {
  delivery.set(name, deliverTo);
}
Object.defineProperty(window, '__ovkHostEmit', {
  value(name, payload) {
    const to = delivery.get(name);
    if (to) to(payload);
  },
});

// The drag test reads one computed value: custom properties inherit, so the
// nearest element already carries what its closest marked ancestor set
// ("drag" on the title bar, "no-drag" on its window controls).
window.addEventListener('mousedown', (e) => {
  if (e.button !== 0) return;
  let el = e.target;
  if (el && !(el instanceof Element)) el = el.parentElement;
  if (!el) return;
  if (getComputedStyle(el).getPropertyValue('--ovk-drag').trim() === 'drag') {
    dragPort.postMessage('');
  }
}, true);
