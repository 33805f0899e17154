#include "shell/gtk/runtime_script.h"

#include <string>

namespace ovk::gtkshell {

namespace {
// The drag test reads one computed value: custom properties inherit, so the
// nearest element already carries what its closest marked ancestor set
// ("drag" on the title bar, "no-drag" on its window controls).
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.__ovkHost) return;
  const ports = window.webkit && window.webkit.messageHandlers;
  if (!ports || !ports.ovkDrag) return;
  const dragPort = ports.ovkDrag;
  // Taken now, before any page script could replace them. A plain request
  // rather than fetch(): fetch's body streams run script of their own, which
  // a page hidden beside the game pays for at every status poll.
  const Request = window.XMLHttpRequest;
  const parse = JSON.parse;
  const post = (body) => new Promise((resolve, reject) => {
    const x = new Request();
    x.open('POST', '@CALL_URI@');
    x.onload = () => {
      if (x.status !== 200) return reject(new Error(x.responseText || 'host call failed'));
      try { resolve(parse(x.responseText)); } catch (err) { reject(err); }
    };
    x.onerror = x.onabort = () => reject(new Error('host call failed'));
    x.send(body);
  });
  const listeners = new Map();

  Object.defineProperty(window, '__ovkHostEmit', {
    value(name, payload) {
      const list = listeners.get(name);
      if (!list) return;
      for (const cb of list.slice()) {
        try { cb(payload); } catch (err) { console.error(err); }
      }
    },
  });

  Object.defineProperty(window, '__ovkHost', {
    value: Object.freeze({
      call(name, args) {
        if (typeof name !== 'string' || !Array.isArray(args)) {
          return Promise.reject(new TypeError('call(name: string, args: array)'));
        }
        let texts;
        try {
          texts = args.map((a) => {
            const t = JSON.stringify(a);
            return t === undefined ? 'null' : t;
          });
        } catch (err) {
          return Promise.reject(err);
        }
        return post(JSON.stringify({ name, args: texts }));
      },
      on(name, cb) {
        if (!listeners.has(name)) listeners.set(name, []);
        const list = listeners.get(name);
        list.push(cb);
        return () => { const i = list.indexOf(cb); if (i >= 0) list.splice(i, 1); };
      },
    }),
  });

  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !dragPort) return;
    let el = e.target;
    if (el && !(el instanceof Element)) el = el.parentElement;
    if (!el) return;
    if (getComputedStyle(el).getPropertyValue('--ovk-drag').trim() === 'drag') {
      dragPort.postMessage('');
    }
  }, true);
})();
)JS";
}  // namespace

std::string_view runtimeScript() {
  static const std::string script = [] {
    std::string s(kScript);
    constexpr std::string_view slot = "@CALL_URI@";
    s.replace(s.find(slot), slot.size(), kCallURI);
    return s;
  }();
  return script;
}

}  // namespace ovk::gtkshell
