// The dev host's transport for the host runtime: a call is a JSON POST to
// /call on the dev host's own origin; events come as Server-Sent Events from
// /events, one stream for all of them.
let source = null;
// A browser tab composites on its own: the full look.
const ambience = 'full';

function send(name, texts) {
  // The arguments go as their exact JSON texts, as the window sends them.
  const body = '{"name":' + JSON.stringify(name) + ',"args":[' + texts.join(',') + ']}';
  return fetch('/call', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body,
  }).then((r) => {
    if (!r.ok) throw new Error('host answered ' + r.status);
    return r.json();
  });
}

function watch(name, deliverTo) {
  if (!source) source = new EventSource('/events');
  source.addEventListener(name, (e) => {
    let payload;
    try { payload = JSON.parse(e.data); } catch { return; }
    deliverTo(payload);
  });
}
