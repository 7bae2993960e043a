// The page's drawing from snapshots: tab requests and notices, when it draws anew, the cards that
// need no action, and that outside texts stay text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  pageOpener,
  snapshot,
  root,
  update,
  conflict,
  listing,
  problem,
  activity,
  deletedList,
  golden,
  pageTabs,
} from './support.mjs';

const open = pageOpener();

const shownTab = (p) => p.page.getAttribute('#tabs .on', 'data-tab');

test('tab requests are taken once per sequence, also to the tab already shown', async (t) => {
  const p = await open(snapshot([root('r1')], { tab: [3, 'problems'] }));
  t.after(() => p.close());
  assert.equal(await shownTab(p), 'problems', 'a new page applies the latest request');

  await p.setTab('status');
  await p.snapshot(snapshot([root('r1')], { tab: [3, 'problems'] }));
  assert.equal(await shownTab(p), 'status', 'the same sequence does nothing');

  await p.markDrawing();
  await p.snapshot(snapshot([root('r1')], { tab: [4, 'status'] }));
  assert.equal(await shownTab(p), 'status');
  assert.ok(await p.redrawn(), 'a new sequence naming the shown tab draws it anew');

  await p.snapshot(snapshot([root('r1')], { tab: [5, ''] }));
  assert.equal(await shownTab(p), 'status', 'an empty name only updates the sequence');
  await p.snapshot(snapshot([root('r1')], { tab: [5, 'recent'] }));
  assert.equal(await shownTab(p), 'status');

  assert.equal(await p.page.getAttribute('#tabs [data-tab="status"]', 'aria-selected'), 'true');
  assert.equal(await p.page.getAttribute('#tabs [data-tab="recent"]', 'aria-selected'), 'false');
});

test('a snapshot answered after a newer one is dropped, so its tab request is not taken again', async (t) => {
  const p = await open(snapshot([root('r1')]));
  t.after(() => p.close());
  await p.hold('snapshot');
  await p.page.evaluate(() => {
    window.__host.snapshot.tab = [1, 'problems'];
  });
  await p.tick();
  await p.page.evaluate(() => {
    window.__host.snapshot.tab = [2, 'recent'];
  });
  await p.tick();
  // The later request answers first, then the earlier one.
  await p.page.evaluate(() => window.__host.pending.push(window.__host.pending.shift()));
  await p.release('snapshot');
  assert.equal(await shownTab(p), 'recent');
  await p.release('snapshot');
  assert.equal(await shownTab(p), 'recent');
});

test('notices show once per sequence; an empty text only updates the sequence; close hides the bar', async (t) => {
  const p = await open(snapshot([root('r1')], { notice: [2, 'The daemon did not take that: busy'] }));
  t.after(() => p.close());
  assert.equal(await p.text('#notice-text'), 'The daemon did not take that: busy');

  await p.page.click('#notice-close');
  assert.equal(await p.page.isHidden('#notice'), true);
  await p.snapshot(snapshot([root('r1')], { notice: [2, 'The daemon did not take that: busy'] }));
  assert.equal(await p.page.isHidden('#notice'), true, 'a notice already shown stays closed');

  await p.snapshot(snapshot([root('r1')], { notice: [3, ''] }));
  assert.equal(await p.page.isHidden('#notice'), true);
  await p.snapshot(snapshot([root('r1')], { notice: [3, 'again?'] }));
  assert.equal(await p.page.isHidden('#notice'), true, 'the empty text used up sequence 3');

  await p.snapshot(snapshot([root('r1')], { notice: [4, 'line one\nline two'] }));
  assert.equal(await p.page.isVisible('#notice'), true);
  assert.equal(await p.page.textContent('#notice-text'), 'line one\nline two');
  assert.equal(await p.page.getAttribute('#notice', 'aria-live'), 'polite');
});

test('only a change other than the time draws anew; the deleted tab ignores what it does not show', async (t) => {
  const first = snapshot([root('r1')]);
  const p = await open(first);
  t.after(() => p.close());

  await p.markDrawing();
  await p.snapshot({ ...first, now: first.now + 1 });
  assert.equal(await p.redrawn(), false, 'a new second alone');
  await p.snapshot({ ...first, now: first.now + 2, roots: [root('r1', { headline: 'syncing 3 of 9 files' })] });
  assert.equal(await p.redrawn(), true, 'a new headline');

  await p.answer('deleted', { value: deletedList(2) });
  await p.setTab('deleted');
  await p.markDrawing();
  await p.snapshot({
    ...first,
    now: first.now + 3,
    notice: [0, ''],
    roots: [root('r1', { headline: 'syncing 4 of 9 files', recent: [activity({ time: 1, direction: 'up', change: 'added', path: 'a', to: null, when: '11:59', where: 'a' })] })],
  });
  assert.equal(await p.redrawn(), false, 'the deleted tab is not rebuilt for headlines or activity');
  await p.snapshot({ ...first, roots: [root('r1', { light: 'paused', light_word: 'paused' })] });
  assert.equal(await p.redrawn(), true, 'a root light it shows');
  assert.deepEqual(await p.errors(), []);
});

test('the header: overall light and word, counts on the tabs', async (t) => {
  const conflicts = listing([conflict(1), conflict(2)], { at: 1, at_when: '11:50', error: null });
  const p = await open(
    snapshot(
      [
        root('r1', { problems: [problem({ what: 'A', todo: 'a' }), problem({ what: 'B', todo: '' })], conflicts }),
        root('r2', { light: 'error', light_word: 'error', problems: [problem({ what: 'C', todo: 'c' })] }),
      ],
      { light: 'error', light_word: 'error' },
    ),
  );
  t.after(() => p.close());
  assert.equal(await p.text('#overall-text'), 'Velto: error');
  assert.equal(await p.page.getAttribute('#overall-dot', 'class'), 'dot error');
  assert.deepEqual(await p.page.locator('#tabs button').allInnerTexts(), [
    'Status',
    'Recent activity',
    'Problems (3)',
    'Conflicts (2)',
    'Recently deleted',
    'Settings',
  ]);
  // Each dot has its light's word beside it.
  assert.match((await p.cards())[1], /Root r2\s*error/);

  await p.setTab('problems');
  assert.deepEqual(await p.page.locator('#content .card').first().locator('.list li').allInnerTexts(), ['A\na', 'B']);
});

test('with no roots every tab but Settings shows the no-roots card', async (t) => {
  const p = await open(snapshot([]));
  t.after(() => p.close());
  assert.equal(await p.text('#overall-text'), 'Velto: no roots');
  const noRoots = [
    'No roots on this device yet.\nA root appears here once `velto init` or `velto clone` made it, or its daemon started.',
  ];
  for (const tab of ['status', 'recent', 'problems', 'conflicts', 'deleted']) {
    await p.setTab(tab);
    assert.deepEqual(await p.cards(), noRoots, tab);
  }
  await p.setTab('settings');
  const cards = await p.cards();
  assert.equal(cards.length, 3);
  assert.match(cards[0], /^Updates\n/);
  assert.match(cards[2], /Kept in \/home\/ann\/.local\/share\/Velto\/tray.json$/);

  await p.setTab('status');
  await p.snapshot(snapshot([], { registry_error: 'registry: roots.json is not JSON' }));
  assert.equal((await p.cards())[0].split('\n')[0], 'registry: roots.json is not JSON');
});

test('a failed snapshot shows why and keeps the drawing', async (t) => {
  const p = await open(snapshot([root('r1')]));
  t.after(() => p.close());
  await p.markDrawing();
  await p.failSnapshots('the hub is gone');
  await p.tick();
  assert.equal(await p.text('#notice-text'), 'The tray cannot read its own state: the hub is gone');
  assert.equal(await p.redrawn(), false);
  assert.match((await p.cards())[0], /synced at 11:58/);
});

test('texts from outside are shown as text, never run as markup', async (t) => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  const r = root('r1', {
    name: evil,
    path: '/home/' + evil,
    headline: evil,
    gone: true,
    problems: [problem({ what: evil, todo: evil })],
    recent: [activity({ time: 1, direction: 'down', change: evil, path: evil, to: evil, when: evil, where: evil })],
    conflicts: listing([conflict(7, { copy_display: evil, device_name: evil })], { at: 1, at_when: evil, error: null }),
  });
  const p = await open(snapshot([r], { notice: [1, evil], update: update({ problem: evil, waits: evil }) }));
  t.after(() => p.close());
  for (const tab of ['status', 'recent', 'problems', 'conflicts', 'settings']) {
    await p.setTab(tab);
    assert.ok((await p.text('#content')).includes(evil), tab);
  }
  assert.equal(await p.text('#notice-text'), evil);
  await p.tick();
  assert.equal(await p.page.locator('img').count(), 0);
  assert.equal(await p.page.evaluate(() => window.__pwned), undefined);
});

test('the recent activity table: words, directions, and what a click and a right click send', async (t) => {
  const recent = [
    activity({ time: 3, direction: 'up', change: 'moved', path: 'a/old.txt', to: 'b/new.txt', when: '11:58', where: 'a/old.txt → b/new.txt' }),
    activity({ time: 2, direction: 'down', change: 'metadata', path: 'c.txt', to: null, when: '11:40', where: 'c.txt' }),
    activity({ time: 1, direction: 'down', change: 'teleported', path: 'd.txt', to: 'e.txt', when: 'yesterday', where: 'd.txt → e.txt' }),
  ];
  const p = await open(snapshot([root('r1', { recent }), root('r2', { up: false, recent: [] }), root('r3')]));
  t.after(() => p.close());
  await p.answer('copy_change_path', { value: 'Copied /home/ann/r1/b/new.txt' });
  await p.setTab('recent');
  const rows = p.page.locator('#content .card').first().locator('tr');
  assert.deepEqual(await rows.allInnerTexts(), [
    '11:58\t↑ sent\tmoved\ta/old.txt → b/new.txt',
    '11:40\t↓ came\tmetadata changed\tc.txt',
    'yesterday\t↓ came\tteleported\td.txt → e.txt',
  ]);
  assert.equal(await rows.first().getAttribute('title'), 'Click to show it in the file manager, right-click to copy its path');
  assert.equal(await rows.first().locator('td').nth(1).getAttribute('title'), 'sent from here');
  assert.equal(await rows.nth(1).locator('td').nth(1).getAttribute('title'), 'from the server');
  const cards = await p.cards();
  assert.match(cards[1], /Its daemon is not running, so its activity cannot be read\.$/);
  assert.match(cards[2], /Nothing synced since the daemon started\.$/);

  await rows.nth(0).click();
  await rows.nth(2).click();
  await rows.nth(0).click({ button: 'right' });
  await p.settle();
  assert.deepEqual(await p.calls('show_change'), [
    { rootId: 'r1', path: 'b/new.txt' },
    { rootId: 'r1', path: 'd.txt' },
  ]);
  assert.deepEqual(await p.calls('copy_change_path'), [{ rootId: 'r1', path: 'b/new.txt' }]);
  assert.equal(await p.text('#notice-text'), 'Copied /home/ann/r1/b/new.txt');

  // From the keyboard, Enter on a row does what a click does.
  await rows.nth(1).focus();
  await p.page.keyboard.press('Enter');
  await p.settle();
  assert.deepEqual((await p.calls('show_change')).slice(2), [{ rootId: 'r1', path: 'c.txt' }]);
});

test("the tray's own snapshot, as it writes it, draws on every tab", async (t) => {
  const p = await open(golden);
  t.after(() => p.close());
  assert.equal(await shownTab(p), golden.tab[1], 'its tab request is taken');
  assert.equal(await p.text('#notice-text'), golden.notice[1]);
  assert.equal(await p.text('#overall-text'), 'Velto: ' + golden.light_word);
  await p.answer('deleted', { value: deletedList(1) });
  const names = golden.roots.map((r) => r.name);
  for (const tab of await p.page.locator('#tabs [data-tab]').evaluateAll((nodes) => nodes.map((n) => n.dataset.tab))) {
    await p.setTab(tab);
    const cards = await p.cards();
    if (tab === 'settings') {
      assert.equal(cards.length, 3, tab);
    } else {
      assert.equal(cards.length, names.length, tab);
      names.forEach((name, i) => assert.ok(cards[i].startsWith(name), `${tab}: ${cards[i]}`));
    }
  }
  assert.deepEqual(await p.errors(), []);
});

test("the tab list is the tray's tabs, in its order", async (t) => {
  const TABS = await pageTabs();
  const p = await open(snapshot());
  t.after(() => p.close());
  const tabs = await p.page
    .locator('#tabs [data-tab]')
    .evaluateAll((nodes) => nodes.map((n) => [n.dataset.tab, n.id, n.getAttribute('role'), n.getAttribute('aria-controls')]));
  assert.deepEqual(tabs, TABS.map((name) => [name, 'tab-' + name, 'tab', 'content']));
  assert.equal(await p.page.getAttribute('#content', 'aria-labelledby'), 'tab-status');
});
