#include "shell/gtk/runtime_script.h"

namespace ovk::gtkshell {

namespace {
// The drag test reads one computed value: custom properties inherit, so the
// nearest element already carries what its closest marked ancestor set
// ("drag" on the title bar, "no-drag" on its window controls).
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.__ovkHost) return;
  const ports = window.webkit && window.webkit.messageHandlers;
  if (!ports || !ports.ovkCall) return;
  const callPort = ports.ovkCall;
  const dragPort = ports.ovkDrag;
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
        return callPort.postMessage(JSON.stringify({ name, args: texts }));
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

std::string_view runtimeScript() { return kScript; }

}  // namespace ovk::gtkshell
