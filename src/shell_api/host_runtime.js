// The host runtime every shell injects before any page script runs:
//   window.__ovkHost.call(name, argsArray) -> Promise<Response>
//   window.__ovkHost.on(eventName, callback) -> function that removes it
//   window.__ovkHost.ambience -> 'full' or 'light', the look's tier the shell
//     chose at start ('light' where the window is drawn on the CPU)
// call() resolves with the Response object whatever the command's outcome and
// rejects only when the call cannot be delivered; on() adds a listener for
// every occurrence of the event. The build joins this file after a shell's
// transport inside one function that returns at once when a runtime is
// already there (cmake/Embed.cmake, ovk_host_runtime); the transport defines:
//   send(name, argTexts) -> Promise<Response>  (each argument as its JSON text)
//   watch(name, deliver)  the shell starts delivering that event: deliver(payload)
//   ambience              the tier, 'full' or 'light'
const listeners = new Map();

function deliver(name, payload) {
  const list = listeners.get(name);
  if (!list) return;
  for (const cb of list.slice()) {
    try { cb(payload); } catch (err) { console.error(err); }
  }
}

Object.defineProperty(window, '__ovkHost', {
  value: Object.freeze({
    ambience: ambience === 'light' ? 'light' : 'full',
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
      return send(name, texts);
    },
    on(name, cb) {
      if (!listeners.has(name)) {
        listeners.set(name, []);
        watch(name, (payload) => deliver(name, payload));
      }
      const list = listeners.get(name);
      list.push(cb);
      return () => { const i = list.indexOf(cb); if (i >= 0) list.splice(i, 1); };
    },
  }),
});
