// Drives the real window of a running tray over the web view's DevTools port (plain DevTools
// protocol over a WebSocket: Qt WebEngine's browser end does not take Playwright's connectOverCDP).
// usage: node window_e2e.mjs STEP PORT [ARGUMENTS...]
//   first PORT ROOTS   the page of a window opened with --open settings: snapshots through the bridge,
//                      a command that changes the tray, an unknown command, then close_window
//   again PORT SEQ     a window built afresh takes the latest tab request (settings, at SEQ)
//   notice PORT SEQ    a window built afresh after a failed menu action: the status tab (at SEQ) and
//                      the notice that was posted while no window was open
//   eval PORT EXPR     prints what EXPR gives in the page (for measuring scripts)
import assert from 'node:assert/strict';

import { connect, sleep, until } from './devtools.mjs';

const [step, port, ...rest] = process.argv.slice(2);

const invoke = (command, args) => `velto.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`;
const selectedTab = `document.querySelector('[data-tab][aria-selected="true"]')?.dataset.tab ?? null`;

const page = await connect(port);
try {
  if (step === 'first') {
    const roots = Number(rest[0]);
    // The snapshot comes through the helper and the bridge from the tray's hub, with every demo root
    // answering and the tab request the command line made.
    const snapshot = await until(page, invoke('snapshot', {}),
      (value) => value?.roots?.length === roots && value.roots.every((root) => root.up));
    assert.equal(snapshot.roots.length, roots, JSON.stringify(snapshot).slice(0, 400));
    assert.deepEqual(snapshot.tab, [1, 'settings']);
    assert.equal(await until(page, selectedTab, (tab) => tab === 'settings'), 'settings');

    // A command reaches the tray and its answer comes back; the tray's state shows it.
    assert.equal(await page.evaluate(invoke('set_clock', { clock: '12h' })), null);
    assert.equal((await page.evaluate(invoke('snapshot', {}))).clock, '12h');
    assert.equal(await page.evaluate(invoke('set_clock', { clock: '24h' })), null);
    // Refusals come back as the promise's rejection with their text.
    assert.deepEqual(await page.evaluate(invoke('no_such', {})), { rejected: 'no such command: no_such' });
    // The view stays on its own page: no other address, no window of its own, nothing but the
    // page's own files from its scheme.
    assert.equal(await page.evaluate(`window.open('velto://app/index.html')`), null);
    await page.evaluate(`location.href = 'https://example.com/'`);
    await sleep(500);
    assert.equal(await page.evaluate('location.href'), 'velto://app/index.html');
    assert.equal(await page.evaluate(`new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve('served');
      image.onerror = () => resolve('refused');
      image.src = 'velto://app/missing.png';
    })`), 'refused');

    const refused = await page.evaluate(invoke('set_clock', { clock: '24' }));
    assert.equal(typeof refused.rejected, 'string');
    assert.equal((await page.evaluate(invoke('snapshot', {}))).clock, '24h');
  } else if (step === 'again') {
    const sequence = Number(rest[0]);
    const snapshot = await until(page, invoke('snapshot', {}), (value) => Array.isArray(value?.tab));
    assert.deepEqual(snapshot.tab, [sequence, 'settings']);
    assert.equal(await until(page, selectedTab, (tab) => tab === 'settings'), 'settings');
  } else if (step === 'notice') {
    // A window built after a failed menu action shows the notice that was posted while no window
    // was open, at the tab the failure asked for.
    const sequence = Number(rest[0]);
    const snapshot = await until(page, invoke('snapshot', {}), (value) => Array.isArray(value?.notice));
    assert.deepEqual(snapshot.tab, [sequence, 'status']);
    assert.equal(snapshot.notice[0], 1);
    assert.match(snapshot.notice[1], /^The daemon did not take that: /);
    assert.equal(await until(page, selectedTab, (tab) => tab === 'status'), 'status');
    const shown = await until(page, `document.getElementById('notice').hidden ? null :
      document.getElementById('notice-text').textContent`, (text) => text !== null);
    assert.equal(shown, snapshot.notice[1]);
  } else if (step === 'close') {
    // The page's own way out: the window closes and the helper with it.
    const closed = await page.evaluate(invoke('close_window', {}));
    assert.ok(closed === null || closed.closed, JSON.stringify(closed));
  } else if (step === 'eval') {
    console.log(JSON.stringify(await page.evaluate(rest[0])));
  } else {
    throw new Error('no such step: ' + step);
  }
} finally {
  page.close();
}
