// The Recently deleted tab: when lists are asked for and which answers count, the search bar, the
// entries shown, ticks and restoring.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageOpener, card, buttonIn, snapshot, root, deletedList } from './support.mjs';

const open = pageOpener();

const metaOf = (p, i) => card(p, i).locator(':scope > .meta').innerText();

async function openDeleted(roots = [root('r1')]) {
  const p = await open(snapshot(roots));
  await p.hold('deleted');
  await p.setTab('deleted');
  return p;
}

test('lists are asked for when the tab opens, reused for a minute, asked again for another period', async (t) => {
  const p = await openDeleted([root('r1'), root('r2', { up: false, light: 'not_running', light_word: 'not running' })]);
  t.after(() => p.close());
  assert.equal(await p.page.isVisible('#deleted-bar'), true);
  assert.deepEqual(await p.calls('deleted'), [{ rootId: 'r1', days: 30 }], 'only roots that answer');
  assert.match(
    (await p.cards())[0],
    /Asking its daemon, which reads the server's history for it: the first time can take a minute\.$/,
  );
  assert.match((await p.cards())[1], /Its daemon is not running, so what was deleted cannot be listed\.$/);

  await p.setTab('status');
  assert.equal(await p.page.isHidden('#deleted-bar'), true);
  await p.setTab('deleted');
  assert.equal((await p.calls('deleted')).length, 1, 'still loading');
  await p.release('deleted', { value: deletedList(3) });
  await p.tick(59000);
  await p.setTab('status');
  await p.setTab('deleted');
  assert.equal((await p.calls('deleted')).length, 1, 'answered less than a minute ago');
  await p.tick(1000);
  await p.setTab('status');
  await p.setTab('deleted');
  assert.equal((await p.calls('deleted')).length, 2, 'a minute after the answer');
  await p.release('deleted', { value: deletedList(3) });

  // Another period asks at once, keeps the list on show meanwhile, and clears the ticks.
  await card(p, 0).locator('input[type=checkbox]').first().check();
  assert.equal(await buttonIn(card(p, 0), 'Restore selected (1)').isEnabled(), true);
  await p.page.selectOption('#deleted-days', '7');
  assert.deepEqual((await p.calls('deleted')).at(-1), { rootId: 'r1', days: 7 });
  assert.equal(await metaOf(p, 0), '3 deleted in the last 30 days · listed at 11:59 · asking again…');
  assert.equal(await buttonIn(card(p, 0), 'Restore selected').isDisabled(), true);
  await p.release('deleted', { value: deletedList(1) });
  assert.equal(await metaOf(p, 0), '1 deleted in the last 7 days · listed at 11:59');

  await p.page.click('#deleted-refresh');
  assert.equal((await p.calls('deleted')).length, 4, 'Refresh always asks');
  assert.deepEqual(await p.errors(), []);
});

test('another clock has the lists asked for again, as their times were worded on the old one', async (t) => {
  const p = await openDeleted();
  t.after(() => p.close());
  await p.release('deleted', { value: deletedList(2, undefined, '11:59 AM') });
  assert.equal((await p.calls('deleted')).length, 1);
  await p.snapshot({ ...snapshot([root('r1')]), clock: '12h' });
  await p.tick();
  await p.snapshot({ ...snapshot([root('r1')]), clock: '24h' });
  await p.tick();
  assert.equal((await p.calls('deleted')).length, 3, 'asked again at each change of clock');
  await p.release('deleted', { value: deletedList(2) });
  await p.release('deleted', { value: deletedList(2, undefined, '11:59') });
  assert.equal(await metaOf(p, 0), '2 deleted in the last 30 days · listed at 11:59');
  assert.deepEqual(await p.errors(), []);
});

test('an answer overtaken by a newer request is dropped; a failure after a success keeps the list', async (t) => {
  const p = await openDeleted();
  t.after(() => p.close());
  await p.page.selectOption('#deleted-days', '90');
  // The 30-day answer comes last but belongs to the older request.
  await p.release('deleted', { value: deletedList(5) });
  assert.match((await p.cards())[0], /Asking its daemon, which reads/);
  await p.release('deleted', { value: deletedList(2, undefined, '12:01') });
  assert.equal(await metaOf(p, 0), '2 deleted in the last 90 days · listed at 12:01');

  await p.page.click('#deleted-refresh');
  await p.release('deleted', { error: 'no daemon answers at /run/velto/r1.sock' });
  assert.equal(
    await metaOf(p, 0),
    '2 deleted in the last 90 days · listed at 12:01 · could not list it again: no daemon answers at /run/velto/r1.sock',
  );
  assert.equal(await p.page.isHidden('#notice'), true, 'failures of the list stay out of the notice bar');
  assert.equal(await card(p, 0).locator('tr').count(), 2);

  await p.page.click('#deleted-refresh');
  assert.match(await metaOf(p, 0), / · asking again… · could not list it again: /);
  await p.release('deleted', { value: deletedList(0) });
  assert.equal(await metaOf(p, 0), '0 deleted in the last 90 days · listed at 11:59');
  assert.equal(await card(p, 0).locator('.empty').innerText(), 'Nothing to restore.');
});

test('a first failure says why', async (t) => {
  const p = await openDeleted();
  t.after(() => p.close());
  await p.release('deleted', { error: 'the daemon answered pong' });
  assert.match((await p.cards())[0], /\nCannot list it: the daemon answered pong$/);
});

test('450 matching entries show 200 at a time; searching keeps the cursor and Escape clears it', async (t) => {
  const p = await openDeleted();
  t.after(() => p.close());
  const name = (i) => (i % 2 ? `Photos/IMG_${i}.jpg` : `docs/Report-${i}.txt`);
  await p.release('deleted', { value: deletedList(900, name) });
  const rows = card(p, 0).locator('tr');
  assert.equal(await rows.count(), 200);
  assert.equal(await buttonIn(card(p, 0), 'Show more (700 not shown)').isVisible(), true);

  const search = p.page.locator('#deleted-search');
  await search.click();
  await search.pressSequentially('photos');
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'deleted-search');
  assert.equal(await search.inputValue(), 'photos');
  // Cursor in the middle: the redraw does not move it.
  await p.page.keyboard.press('ArrowLeft');
  await p.page.keyboard.press('ArrowLeft');
  await p.page.keyboard.type('/');
  assert.equal(await search.inputValue(), 'phot/os');
  assert.equal(await p.page.evaluate(() => document.getElementById('deleted-search').selectionStart), 5);
  await p.page.keyboard.press('Backspace');
  await p.page.keyboard.press('End');
  await p.page.keyboard.type('  ');
  assert.equal(await search.inputValue(), 'photos  ');

  assert.equal(await metaOf(p, 0), '900 deleted in the last 30 days, 450 matching · listed at 11:59');
  assert.equal(await rows.count(), 200);
  assert.match(await rows.first().innerText(), /Photos\/IMG_1\.jpg\n1\.2 kB · deleted 10:40 by laptop\s*Restore/);
  await buttonIn(card(p, 0), 'Show more (250 not shown)').click();
  assert.equal(await rows.count(), 400);
  await buttonIn(card(p, 0), 'Show more (50 not shown)').click();
  assert.equal(await rows.count(), 450);
  assert.equal(await card(p, 0).getByRole('button', { name: /^Show more/ }).count(), 0);

  await search.press('Escape');
  assert.equal(await search.inputValue(), '');
  assert.equal((await p.calls('close_window')).length, 0, 'Escape cleared the field instead of closing');
  assert.equal(await rows.count(), 200, 'a new search starts again at 200');
  assert.equal(await metaOf(p, 0), '900 deleted in the last 30 days · listed at 11:59');
  await search.press('Escape');
  await p.settle();
  assert.equal((await p.calls('close_window')).length, 1, 'an empty field lets Escape close');

  await search.fill('no such thing');
  assert.equal(await card(p, 0).locator('.empty').innerText(), 'Nothing deleted matches.');
  await search.fill('LAPTOP');
  assert.match(await metaOf(p, 0), /, 900 matching/, 'the device name matches too, in any case');
});

test('entries, ticks and restoring', async (t) => {
  const list = deletedList(3);
  list.items[1] = { ...list.items[1], kind: 'dir', path: 'docs/old', size: '12 files, 3.4 MB', folder_gone: true };
  const p = await openDeleted([root('r1'), root('r2')]);
  t.after(() => p.close());
  await p.release('deleted', { value: list });
  await p.release('deleted', { value: deletedList(2) });
  const rows = card(p, 0).locator('tr');
  assert.equal(
    await rows.nth(1).locator('td.entry').innerText(),
    'docs/old/\n12 files, 3.4 MB · deleted 10:40 by laptop · its folder is deleted too and comes back with it',
  );
  assert.equal(await rows.first().locator('input').getAttribute('title'), 'Select');
  assert.match(
    (await p.cards())[0],
    /\nRestore brings it back on every device as it was when deleted\. Nothing is replaced: where its name is taken now, it comes back beside it under another\. If an antivirus removed it, it may remove it again once it is back here; tell the antivirus to allow it\.$/,
  );

  const buttons = async (i) => card(p, i).locator(':scope > .buttons button').allInnerTexts();
  assert.deepEqual(await buttons(0), ['Restore selected', 'Select all shown']);
  await rows.nth(0).locator('input').check();
  await rows.nth(2).locator('input').check();
  await card(p, 1).locator('input').first().check();
  assert.deepEqual(await buttons(0), ['Restore selected (2)', 'Select all shown', 'Clear selection']);
  await buttonIn(card(p, 1), 'Clear selection').click();
  assert.deepEqual(await buttons(0), ['Restore selected (2)', 'Select all shown', 'Clear selection'], 'clears only its own root');
  assert.deepEqual(await buttons(1), ['Restore selected', 'Select all shown']);
  await buttonIn(card(p, 1), 'Select all shown').click();
  assert.deepEqual(await buttons(1), ['Restore selected (2)', 'Select all shown', 'Clear selection']);

  await p.hold('undelete');
  await buttonIn(card(p, 0), 'Restore selected (2)').click();
  for (const b of await card(p, 0).getByRole('button').all()) {
    assert.equal(await b.isDisabled(), true, 'every restore button of the root waits');
  }
  assert.equal(await buttonIn(card(p, 1), 'Restore selected (2)').isEnabled(), true, 'the other root does not');
  const asked = (await p.calls('deleted')).length;
  assert.deepEqual(await p.release('undelete', { value: 'Brought back docs/file-0.txt. Brought back docs/file-2.txt.' }), {
    rootId: 'r1',
    ids: ['d0', 'd2'],
  });
  assert.equal(await p.text('#notice-text'), 'Brought back docs/file-0.txt. Brought back docs/file-2.txt.');
  assert.deepEqual((await p.calls('deleted')).slice(asked), [{ rootId: 'r1', days: 30 }], 'that root is asked again at once');
  assert.match(await metaOf(p, 0), / · asking again…$/);
  assert.deepEqual(await buttons(0), ['Restore selected', 'Select all shown'], 'the restored ones are unticked');

  await rows.nth(1).getByRole('button', { name: 'Restore' }).click();
  await p.release('undelete', { error: 'the daemon answered busy' });
  assert.equal(await p.text('#notice-text'), 'the daemon answered busy');
  assert.deepEqual((await p.calls('undelete')).at(-1), { rootId: 'r1', ids: ['d1'] });
  assert.equal(await buttonIn(card(p, 0), 'Select all shown').isEnabled(), true);
});
