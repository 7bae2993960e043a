// A person's choices on the page: confirmations (at most one), marks under way, what goes to the
// host, and what the page shows of the answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageOpener, card, buttonIn, snapshot, root, update, conflict, listing, problem } from './support.mjs';

const open = pageOpener();

// A card's text below its title.
const bodyOf = async (scope) => (await scope.locator(':scope > :not(.title)').allInnerTexts()).join('\n');

test('the status buttons send what they say and are usable only when they can work', async (t) => {
  const p = await open(
    snapshot([
      root('r1'),
      root('r2', { paused_by_you: true, server: '', version: '' }),
      root('r3', { up: false, light: 'not_running', light_word: 'not running', version: '' }),
    ]),
  );
  t.after(() => p.close());
  const cards = await p.cards();
  assert.match(cards[0], /synced at 11:58\nserver https:\/\/velto.example · daemon 1.4.0\n/);
  assert.doesNotMatch(cards[1], /server|daemon/);

  const enabled = async (i) => {
    const out = {};
    for (const b of await card(p, i).getByRole('button').all()) {
      out[await b.innerText()] = await b.isEnabled();
    }
    return out;
  };
  assert.deepEqual(await enabled(0), { 'Sync now': true, Pause: true, 'Open folder': true, 'Open in browser': true });
  assert.deepEqual(await enabled(1), { 'Sync now': true, Resume: true, 'Open folder': true, 'Open in browser': false });
  assert.deepEqual(await enabled(2), { 'Sync now': false, Pause: false, 'Open folder': true, 'Open in browser': true });

  await p.answer('act', { error: 'no daemon answers at /run/velto/r1.sock' });
  await buttonIn(card(p, 0), 'Pause').click();
  await buttonIn(card(p, 1), 'Resume').click();
  await buttonIn(card(p, 0), 'Sync now').click();
  await buttonIn(card(p, 2), 'Open folder').click();
  await buttonIn(card(p, 0), 'Open in browser').click();
  await p.settle();
  assert.deepEqual(await p.calls('act'), [
    { rootId: 'r1', what: 'pause' },
    { rootId: 'r2', what: 'resume' },
    { rootId: 'r1', what: 'sync_now' },
  ]);
  assert.deepEqual(await p.calls('open_folder'), [{ rootId: 'r3' }]);
  assert.deepEqual(await p.calls('open_server'), [{ rootId: 'r1' }]);
  assert.equal(await p.text('#notice-text'), 'no daemon answers at /run/velto/r1.sock');
});

test('forget: confirm, wait, stay waiting after success until the root leaves; a failure frees it', async (t) => {
  const gone = root('g', { up: false, gone: true, path: '/media/usb/photos', problems: [problem({ what: 'gone', todo: 'plug it in' })] });
  const other = root('h', { up: false, gone: true });
  const p = await open(snapshot([gone, other]));
  t.after(() => p.close());
  await p.hold('forget');
  const forgetG = () => buttonIn(card(p, 0), 'Forget…');

  await forgetG().click();
  assert.match(
    await card(p, 0).locator('.confirm').innerText(),
    /^\/media\/usb\/photos comes off this device's list of roots\. Nothing in it or on the server changes, and should the root come back there, its daemon lists it again when it starts\./,
  );
  await buttonIn(card(p, 1), 'Forget…').click();
  assert.equal(await p.page.locator('.confirm').count(), 1, 'one confirmation at a time');
  assert.equal(await card(p, 1).locator('.confirm').count(), 1);
  await buttonIn(card(p, 1), 'Cancel').click();
  assert.equal(await p.page.locator('.confirm').count(), 0);

  await forgetG().click();
  await buttonIn(card(p, 0), 'Take it off the list').click();
  assert.equal(await p.page.locator('.confirm').count(), 0);
  assert.equal(await forgetG().isDisabled(), true, 'under way');
  assert.deepEqual(await p.release('forget', { value: 'Took /media/usb/photos off the list' }), { rootId: 'g' });
  assert.equal(await p.text('#notice-text'), 'Took /media/usb/photos off the list');
  await p.tick();
  await p.tick();
  assert.equal(await forgetG().isDisabled(), true, 'still listed: the button keeps waiting');
  await p.setTab('problems');
  assert.equal(await forgetG().isDisabled(), true, 'on the Problems tab too');

  // A failure releases the other root's button.
  await buttonIn(card(p, 1), 'Forget…').click();
  await buttonIn(card(p, 1), 'Take it off the list').click();
  await p.release('forget', { error: 'registry: cannot take roots.lock' });
  assert.equal(await buttonIn(card(p, 1), 'Forget…').isEnabled(), true);
  assert.equal(await p.text('#notice-text'), 'registry: cannot take roots.lock');

  // Once the root left the registry its card goes; should it come back, it can be forgotten again.
  await p.snapshot(snapshot([other]));
  assert.equal(await p.page.locator('#content > .card').count(), 1);
  await p.snapshot(snapshot([gone, other]));
  assert.equal(await forgetG().isEnabled(), true);
});

test('conflicts: lines, enabled buttons, confirmation, the action under way and asking again', async (t) => {
  const listed = (open) => listing(open, { at: 1, at_when: '11:50', error: null });
  const r1 = root('r1', {
    conflicts: listed([
      conflict(1),
      conflict(2, { copy_here: false, can_swap: false }),
      conflict(3, { original_display: null, original_here: false, can_swap: false }),
      conflict(4, { copy_here: false, original_here: false, can_swap: false }),
    ]),
  });
  const cases = [
    root('r2', { conflicts: null }),
    root('r3', { conflicts: listing([], { at: 1, at_when: '11:50', error: 'the daemon answered busy' }) }),
    root('r4', { conflicts: listed([]) }),
    root('r5', { up: false, conflicts: listed([conflict(9)]) }),
  ];
  const p = await open(snapshot([r1, ...cases]));
  t.after(() => p.close());
  await p.setTab('conflicts');
  assert.deepEqual(
    await Promise.all([1, 2, 3, 4].map((i) => bodyOf(card(p, i)))),
    [
      'Asking its daemon…',
      'Cannot list them: the daemon answered busy',
      'listed at 11:50\nNo conflict waits for you.',
      'listed at 11:50\nIts daemon is not running, so its conflicts cannot be listed.',
    ],
  );
  const items = card(p, 0).locator('li');
  assert.deepEqual(await items.locator('.todo').allInnerTexts(), [
    'the competing version of notes.txt, from laptop at 11:46',
    'the competing version of notes.txt, from laptop at 11:46 · the copy is not on this device',
    'the competing version of what is since deleted, from laptop at 11:46',
    'the competing version of notes.txt, from laptop at 11:46 · the copy is not on this device',
  ]);
  const enabled = async (i) => {
    const out = [];
    for (const b of await items.nth(i).getByRole('button').all()) {
      out.push(await b.isEnabled());
    }
    return out;
  };
  // Show in folder, Open both, Keep the original…, Keep the copy…
  assert.deepEqual(await enabled(0), [true, true, true, true]);
  assert.deepEqual(await enabled(1), [true, true, false, false], 'copy elsewhere, original here');
  assert.deepEqual(await enabled(2), [true, true, true, false], 'original deleted');
  assert.deepEqual(await enabled(3), [false, false, false, false], 'neither here');

  // Asked for when the tab is chosen, only for roots that answer, at most every 3 seconds.
  const asked = async () => (await p.calls('refresh_conflicts')).map((a) => a.rootId);
  assert.deepEqual(await asked(), ['r1', 'r2', 'r3', 'r4']);
  await p.setTab('status');
  await p.setTab('conflicts');
  assert.equal((await asked()).length, 4);
  await p.tick(3000);
  await p.setTab('conflicts');
  assert.equal((await asked()).length, 8);

  await buttonIn(items.nth(0), 'Keep the copy…').click();
  assert.equal(
    await items.nth(0).locator('.confirm > div').first().innerText(),
    'notes.txt goes to the Trash, and the copy takes its name. The server keeps both versions in its history.',
  );
  await buttonIn(items.nth(2), 'Keep the original…').click();
  assert.equal(await p.page.locator('.confirm').count(), 1, 'one confirmation at a time');
  assert.equal(
    await items.nth(2).locator('.confirm > div').first().innerText(),
    'notes (conflict 3).txt goes to the Trash, and the original stays. The server keeps both versions in its history.',
  );

  await p.hold('conflict');
  await buttonIn(items.nth(2), 'Move the copy to the Trash').click();
  assert.equal(await p.page.locator('.confirm').count(), 0);
  assert.deepEqual(await enabled(2), [false, false, false, false], 'under way');
  assert.deepEqual(await enabled(0), [true, true, true, true], 'other conflicts stay usable');
  await p.release('conflict', { error: 'cannot move notes (conflict 3).txt to the Trash: no Trash here' });
  assert.equal(await p.text('#notice-text'), 'cannot move notes (conflict 3).txt to the Trash: no Trash here');
  assert.deepEqual(await enabled(2), [true, true, true, false]);
  assert.equal((await asked()).length, 12, 'asked again after the action, however recently');

  await buttonIn(items.nth(1), 'Show in folder').click();
  await p.release('conflict', { value: '' });
  assert.deepEqual(await p.calls('conflict'), [
    { rootId: 'r1', seq: 3, what: 'keep_original' },
    { rootId: 'r1', seq: 2, what: 'show' },
  ]);
  assert.equal(await p.text('#notice-text'), 'cannot move notes (conflict 3).txt to the Trash: no Trash here', 'an empty text is not shown');
});

test('settings: the choices go to the host, and a choice the tray could not keep shows as it is', async (t) => {
  const p = await open(
    snapshot([root('r1', { version: '1.4.1' }), root('r2', { version: '1.4.1' }), root('r3', { version: '1.3.0' }), root('r4', { up: false, version: '' })], {
      settings_error: 'tray.json is not JSON',
      update: update({
        checked_when: 'at 11:00',
        latest: '1.5.0',
        available: '1.5.0',
        waits: 'it installs when the daemons restart',
        installed: '1.4.1',
        installed_when: 'yesterday at 09:12',
        error: 'download failed',
        error_when: 'at 10:00',
        rejected: ['1.4.2', '1.4.3'],
        problem: 'The updater is not allowed to write here.',
        can_ask: false,
      }),
    }),
  );
  t.after(() => p.close());
  await p.setTab('settings');
  const cards = await p.cards();
  assert.equal(
    cards[0],
    [
      'Updates',
      'Automatic',
      'install each release as it comes',
      'Notify only',
      'show it here and in the menu',
      'Off',
      'never ask',
      'This tray 1.4.0; daemons 1.4.1, 1.3.0',
      'Last asked at 11:00: the latest is 1.5.0',
      '1.5.0 is available: it installs when the daemons restart',
      '1.4.1 installed yesterday at 09:12',
      'Could not update since at 10:00: download failed',
      'Taken back here, not installed again unless asked: 1.4.2, 1.4.3',
      'The updater is not allowed to write here.',
      'Update now',
    ].join('\n'),
  );
  const updateNow = buttonIn(card(p, 0), 'Update now');
  assert.equal(await updateNow.isDisabled(), true);
  assert.equal(await updateNow.getAttribute('title'), 'No daemon is running here to ask');
  assert.equal(await p.page.isChecked('input[name="updates"][value="notify"]'), true);
  assert.match(cards[2], /tray\.json is not JSON; the defaults are in use until a choice here writes it anew\.\nKept in \/home\/ann\/\.local\/share\/Velto\/tray\.json$/);

  // The tray cannot write its settings: 12h is refused and 24h shows chosen again.
  await p.answer('set_clock', { error: 'cannot write tray.json: Permission denied (os error 13)' });
  await p.page.getByLabel('12-hour').click();
  await p.settle();
  assert.deepEqual(await p.calls('set_clock'), [{ clock: '12h' }]);
  assert.equal(await p.text('#notice-text'), 'cannot write tray.json: Permission denied (os error 13)');
  assert.equal(await p.page.isChecked('input[name="clock"][value="24h"]'), true);
  assert.equal(await p.page.isChecked('input[name="clock"][value="12h"]'), false);

  // A kept choice shows as the fresh snapshot says. The tray keeps the login choice once it is made;
  // the snapshot taken after the next choice says so. (Set before the click, a redraw still pending
  // from the refused clock could tick the box before the click and turn it off again.)
  await p.page.getByLabel('Start the tray when I log in').click();
  await p.page.evaluate(() => {
    window.__host.snapshot = { ...window.__host.snapshot, login: true };
  });
  await p.page.getByLabel('Off').click();
  await p.settle();
  assert.deepEqual(await p.calls('set_login'), [{ on: true }]);
  assert.deepEqual(await p.calls('set_update_policy'), [{ policy: 'off' }]);
  assert.equal(await p.page.getByLabel('Start the tray when I log in').isChecked(), true);
  assert.equal(await p.page.isChecked('input[name="updates"][value="notify"]'), true, 'the snapshot still says notify');
});

test('the notifications checkbox shows the setting and sends set_notify', async (t) => {
  for (const [notify, checked, sent] of [
    [true, true, { on: false }],
    [false, false, { on: true }],
  ]) {
    const p = await open(snapshot([root('r1')], { notify }));
    t.after(() => p.close());
    await p.setTab('settings');
    const box = p.page.getByLabel('Show notifications');
    assert.equal(await box.isChecked(), checked);
    assert.equal((await p.cards())[1], 'This desktop\nStart the tray when I log in\nShow notifications');
    await box.click();
    await p.settle();
    assert.deepEqual(await p.calls('set_notify'), [sent]);
  }
});

test('update lines that are left out or stand alone', async (t) => {
  const cases = [
    [update({ policy: null }), ['This tray 1.4.0', 'Not asked yet', 'Update now']],
    [update({ checked_when: 'at 11:00', waits: 'nothing waits' }), ['This tray 1.4.0', 'Last asked at 11:00', 'nothing waits', 'Update now']],
    [update({ installed: '1.4.1', error: 'no space', can_ask: true }), ['This tray 1.4.0', 'Not asked yet', 'Could not update: no space', 'Update now']],
  ];
  const p = await open(snapshot([root('r1', { up: false })], { update: cases[0][0], tab: [1, 'settings'] }));
  t.after(() => p.close());
  for (const [record, lines] of cases) {
    await p.snapshot(snapshot([root('r1', { up: false })], { update: record, tab: [1, 'settings'] }));
    const all = (await p.cards())[0].split('\n');
    assert.deepEqual(all.slice(all.indexOf('never ask') + 1), lines);
    if (record.policy === null) {
      assert.equal(await p.page.locator('input[name="updates"]:checked').count(), 0, 'no policy read: nothing chosen');
    }
  }
  assert.equal(await buttonIn(card(p, 0), 'Update now').getAttribute('title'), null, 'no tooltip while usable');
});

test('Escape closes the window unless handled, composing, or clearing the search', async (t) => {
  const p = await open(snapshot([root('r1')]));
  t.after(() => p.close());
  await p.page.keyboard.press('Escape');
  await p.settle();
  assert.equal((await p.calls('close_window')).length, 1);

  await p.answer('close_window', { error: 'cannot close the window: no such window' });
  await p.page.evaluate(() => {
    document.addEventListener('keydown', (e) => e.preventDefault(), { capture: true, once: true });
  });
  await p.page.keyboard.press('Escape');
  await p.page.evaluate(() => {
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', isComposing: true, bubbles: true }));
  });
  await p.settle();
  assert.equal((await p.calls('close_window')).length, 1, 'handled and composing presses are left alone');

  await p.page.keyboard.press('Escape');
  await p.settle();
  assert.equal(await p.text('#notice-text'), 'cannot close the window: no such window');
});

test('the tab list is reachable and moved along by keys', async (t) => {
  const p = await open(snapshot([root('r1')]));
  t.after(() => p.close());
  await p.page.focus('#tabs [data-tab="status"]');
  await p.page.keyboard.press('ArrowRight');
  await p.settle();
  assert.equal(await p.page.getAttribute('#tabs .on', 'data-tab'), 'recent');
  assert.equal(await p.page.evaluate(() => document.activeElement.dataset.tab), 'recent');
  await p.page.keyboard.press('ArrowLeft');
  await p.page.keyboard.press('ArrowLeft');
  await p.settle();
  assert.equal(await p.page.getAttribute('#tabs .on', 'data-tab'), 'settings');
  assert.deepEqual(await p.page.locator('#tabs [tabindex="0"]').evaluateAll((n) => n.map((x) => x.dataset.tab)), ['settings']);
});
