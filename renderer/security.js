// The optional local mod check of the FiveM sub-panel. It only reports what
// the host found; the host deletes, uploads and blocks nothing.
(() => {
  'use strict';

  const button = document.getElementById('securityCheck');
  const result = document.getElementById('securityResult');
  if (!button || !result) return;

  // Without a shell there is no host to ask.
  const host = window.__ovkHost;
  if (!host || typeof host.call !== 'function' || !window.ovk) {
    button.disabled = true;
    return;
  }

  function describe(answer) {
    if (!answer || typeof answer !== 'object') return 'Pemeriksaan belum dapat diselesaikan.';
    if (answer.ok !== true) return typeof answer.error === 'string' ? answer.error : '';
    const data = answer.data && typeof answer.data === 'object' ? answer.data : {};
    const items = Array.isArray(data.items) ? data.items.map(String) : [];
    const note = typeof data.note === 'string' ? data.note : '';
    const found =
      items.length > 0
        ? 'Mod/loader ditemukan: ' + items.join(', ')
        : 'Tidak ditemukan file mod/loader pada lokasi yang diperiksa.';
    return found + ' ' + note;
  }

  button.addEventListener('click', async () => {
    button.disabled = true;
    result.textContent = 'Memeriksa folder FiveM…';
    let text;
    try {
      text = describe(await window.ovk.securityCheck());
    } catch (_) {
      text = 'Pemeriksaan belum dapat diselesaikan.';
    }
    result.textContent = text;
    button.disabled = false;
  });
})();
