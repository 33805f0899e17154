// Staleness of the production status document. Kept apart from app.js so that
// every screen judges the age of the data by the same rule.
(() => {
  'use strict';

  // The status host publishes a fresh document every minute; three minutes
  // of silence means the monitor (or our fetch) is stuck.
  const MAX_AGE_SECONDS = 180;

  function statusIsStale(doc, nowMs) {
    if (!doc || typeof doc !== 'object') return true;
    const now = typeof nowMs === 'number' ? nowMs : Date.now();
    const ts = Number(doc.ts);
    if (!Number.isFinite(ts)) return true;
    return now / 1000 - ts > MAX_AGE_SECONDS;
  }

  window.statusIsStale = statusIsStale;
})();
