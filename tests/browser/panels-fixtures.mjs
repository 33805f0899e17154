// Shared set-up of the settings, cache, crash and cleaning panel tests: the
// page against a scripted host with a paused clock, the other screens quiet.
import { ok } from './lib/harness.mjs';
import { open as openHome, until, settle, click, closeAfter } from './home-fixtures.mjs';

export { until, settle, click, closeAfter };

export const MB = 1024 * 1024;

export async function openPanels(browser, site, hostOver = {}, opts = {}) {
  const s = await openHome(browser, site, { reducedMotion: true, hostOver: { ...hostOver }, waitFor: 'config', ...opts });
  // Panels plug in once the configuration has loaded.
  await until(() => s.page.evaluate(() => !!document.querySelector('#cfgSrc') && document.querySelector('#cfgSrc').textContent !== ''), 'panels set up');
  return s;
}

export const closeClean = (s) => closeAfter(s);

// The panels against the scripted host, fn run on them, closed clean.
export async function withPanels(browser, site, hostOver, fn) {
  await closeAfter(await openPanels(browser, site, hostOver), fn);
}

export const text = (s, sel) => s.page.evaluate((q) => document.querySelector(q)?.textContent ?? null, sel);
export const texts = (s, sel) => s.page.evaluate((q) => [...document.querySelectorAll(q)].map((n) => n.textContent), sel);

export async function untilText(s, sel, expected) {
  let last;
  try {
    await until(async () => {
      last = await text(s, sel);
      return last === expected;
    }, `${sel} to read ${JSON.stringify(expected)}`);
  } catch (err) {
    err.message += ` (last: ${JSON.stringify(last)})`;
    throw err;
  }
}

// The toast's text and whether it is an error, once it reads `expected`.
export async function untilToast(s, expected) {
  await untilText(s, '#toast', expected);
  return s.page.evaluate(() => document.getElementById('toast').classList.contains('err'));
}

export const okAnswer = ok;
