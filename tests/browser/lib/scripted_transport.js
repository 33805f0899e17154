// The page tests' transport for the host runtime, the third beside the
// window's and the dev host's: a call goes to the test through the function
// it exposes (__ovkScriptedCall, answering with the response's JSON text);
// events come when the test fires them through __ovkScriptedEvents. The
// harness joins this file with src/shell_api/host_runtime.js the way the
// build does (lib/harness.mjs, hostRuntime).
const scripted = window.__ovkScriptedCall;
const ambience = window.__ovkScriptedAmbience;
const parse = JSON.parse;
// Calls handed to the test and answers back in the page: equal counts mean no
// answer is on its way, which is how the tests know the page has gone quiet.
let sent = 0;
let answered = 0;

function send(name, texts) {
  sent++;
  return scripted(name, texts).then(
    (text) => {
      answered++;
      return parse(text);
    },
    (err) => {
      answered++;
      throw err;
    },
  );
}

const delivery = new Map();
function watch(name, deliverTo) {
  delivery.set(name, deliverTo);
}

Object.defineProperty(window, '__ovkScriptedEvents', {
  value: Object.freeze({
    fire(name, json) {
      const to = delivery.get(name);
      if (to) to(parse(json));
    },
    // The runtime's own list of the event's listeners: the transport shares
    // its function scope, as every transport does once joined.
    count(name) {
      return (listeners.get(name) || []).length;
    },
    calls() {
      return { sent, answered };
    },
  }),
});
