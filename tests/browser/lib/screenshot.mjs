// Saves a screenshot of the page as the window shows it (1280 × 720):
//   node lib/screenshot.mjs out.png [--stub] [--tab gate|cache|settings] [--reduced]
// --stub loads the page without its screen scripts; the host answers every
// call with "Operasi tidak dikenal", as a host without services would.
import { startBrowser, servePage, openPage, stubScripts } from './harness.mjs';

const args = process.argv.slice(2);
const out = args.find((a) => a.endsWith('.png')) || 'page.png';
const stub = args.includes('--stub');
const tabIdx = args.indexOf('--tab');
const tab = tabIdx >= 0 ? args[tabIdx + 1] : null;

const browser = await startBrowser();
const site = await servePage(stub ? { replace: stubScripts() } : {});
try {
  const s = await openPage(browser, site, { reducedMotion: args.includes('--reduced') });
  if (tab) {
    await s.page.evaluate((t) => {
      for (const el of document.querySelectorAll('[id^="tab-"]')) el.hidden = el.id !== 'tab-' + t;
      for (const b of document.querySelectorAll('[data-tab]')) b.classList.toggle('on', b.dataset.tab === t);
    }, tab);
  }
  await s.page.waitForTimeout(600);
  await s.page.screenshot({ path: out });
  await s.close();
} finally {
  await browser.close();
  await site.close();
}
