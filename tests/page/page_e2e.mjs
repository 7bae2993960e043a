// Presses the page's buttons in the real window of a running tray, as a person would, and checks
// what each press did in the tray, on disk and in the page. The world (made by tests/gui/page_e2e.sh):
// WORK/Notes and WORK/Photos served by demo daemons; albums/2024/harbour.jpg removed from Photos after
// its server had it; a conflict copy of beach.jpg from "laptop"; the Trash in WORK/home.
// usage: node page_e2e.mjs PORT WORK
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { click, connect, sleep, until } from './devtools.mjs';

const [port, work] = process.argv.slice(2);

// Page expressions: a root's card by its name, a button by its exact text inside some element.
const cardOf = (name) =>
  `[...document.querySelectorAll('#content section.card')].find((card) => card.querySelector('.name')?.textContent === ${JSON.stringify(name)})`;
const buttonIn = (scope, text) =>
  `[...((${scope})?.querySelectorAll('button') ?? [])].find((node) => node.textContent === ${JSON.stringify(text)})`;
const tabButton = (tab) => `document.querySelector('#tabs [data-tab=${JSON.stringify(tab)}]')`;
const snapshotRoot = (name) =>
  `velto.invoke('snapshot', {}).then((snapshot) => snapshot.roots.find((root) => root.name === ${JSON.stringify(name)}))`;
const noticeText = `document.getElementById('notice').hidden ? null : document.getElementById('notice-text').textContent`;

// Waits up to 30 s (a loaded machine runs the tray slowly) for `check` to hold for the expression's value.
const waitFor = (expression, check) => until(page, expression, check, 300);

// Presses a button once it is there and enabled: the page draws from a snapshot up to a second
// old, so a button may still wait for the state the test has just seen (30 s at most).
async function press(page, finder, what) {
  let refused = null;
  for (let tries = 0; tries < 300; ++tries) {
    refused = await click(page, finder);
    if (refused === null) {
      return;
    }
    await sleep(100);
  }
  assert.fail(`cannot press ${what}: ${refused}`);
}

// Waits up to 60 s for a file to be there, or gone: the Trash's mover runs on a thread of the tray's,
// which a machine busy with other builds may be slow to schedule.
async function waitForFile(file, present) {
  for (let tries = 0; tries < 600 && fs.existsSync(file) !== present; ++tries) {
    await sleep(100);
  }
  return fs.existsSync(file);
}

const page = await connect(port);
try {
  // The roots show as cards with their names once both daemons answer.
  const names = await waitFor(
    `[...document.querySelectorAll('#content section.card .name')].map((node) => node.textContent).sort()`,
    (value) => Array.isArray(value) && value.length === 2,
  );
  assert.deepEqual(names, ['Notes', 'Photos']);

  // The window's scheme serves each catalogue web/files.txt lists, "@" in its name and all, as the
  // module of the language it is named for.
  const catalogues = fs
    .readFileSync(new URL('../../web/files.txt', import.meta.url), 'utf8')
    .split('\n')
    .map((line) => line.trim())
    .filter((name) => /^i18n-.+\.js$/.test(name));
  const languages = await page.evaluate(
    `Promise.all(${JSON.stringify(catalogues)}.map((name) => import(new URL(name, location.href)).then((m) => m.default.language)))`,
  );
  assert.deepEqual(languages, catalogues.map((name) => name.slice('i18n-'.length, -'.js'.length)));
  assert.ok((await waitFor(snapshotRoot('Notes'), (root) => root?.up))?.up, 'Notes never answered');

  // Pause on Notes: its daemon pauses, and only that card's button turns into Resume.
  await press(page, buttonIn(cardOf('Notes'), 'Pause'), 'Pause on Notes');
  const paused = await waitFor(snapshotRoot('Notes'), (root) => root?.paused_by_you === true);
  assert.equal(paused?.paused_by_you, true, 'the snapshot never showed Notes paused');
  assert.equal(await waitFor(`Boolean(${buttonIn(cardOf('Notes'), 'Resume')})`, (there) => there), true);
  assert.equal(await page.evaluate(`Boolean(${buttonIn(cardOf('Notes'), 'Pause')})`), false);
  assert.equal(await page.evaluate(`Boolean(${buttonIn(cardOf('Photos'), 'Pause')})`), true);
  assert.equal((await page.evaluate(snapshotRoot('Photos'))).paused_by_you, false);

  // Recently deleted: the daemon's list shows the removed picture; Restore brings it back to its
  // place, the daemon's account shows in the notice bar, and the list asked again no longer has it.
  await press(page, tabButton('deleted'), 'the Recently deleted tab');
  const harbourRow = `[...((${cardOf('Photos')})?.querySelectorAll('table.deleted tr') ?? [])]
    .find((row) => row.querySelector('.name')?.textContent === 'albums/2024/harbour.jpg')`;
  let listed = false;
  for (let round = 0; round < 10 && !listed; ++round) {
    listed = await until(page, `Boolean(${harbourRow})`, (there) => there, 30);
    if (!listed) {
      // The daemon records a removal at its next round; a person would press Refresh.
      await press(page, `document.getElementById('deleted-refresh')`, 'Refresh');
    }
  }
  assert.ok(listed, 'the deleted list never showed albums/2024/harbour.jpg: ' +
    (await page.evaluate(`(${cardOf('Photos')})?.textContent`)));
  await press(page, buttonIn(harbourRow, 'Restore'), 'Restore on albums/2024/harbour.jpg');
  const harbour = path.join(work, 'Photos/albums/2024/harbour.jpg');
  assert.ok(await waitForFile(harbour, true), 'harbour.jpg is not back on disk');
  // The daemon makes the file, then writes it: its content may follow a moment later.
  for (let tries = 0; tries < 200 && fs.readFileSync(harbour, 'utf8') !== 'an old picture\n'; ++tries) {
    await sleep(100);
  }
  assert.equal(fs.readFileSync(harbour, 'utf8'), 'an old picture\n');
  const restoredNotice = 'albums/2024/harbour.jpg is back. Each device gets it with its next sync.';
  assert.equal(await waitFor(noticeText, (text) => text === restoredNotice), restoredNotice);
  assert.equal(await waitFor(`Boolean(${harbourRow})`, (there) => !there), false, 'the list still offers it');

  // Conflicts: "Keep the original…" asks first; confirming moves the copy to the Trash, keeps the
  // original, and the conflict leaves the list.
  await press(page, tabButton('conflicts'), 'the Conflicts tab');
  const copyName = fs.readdirSync(path.join(work, 'Photos')).find((name) => name.includes('(conflict from laptop'));
  const copyItem = `[...((${cardOf('Photos')})?.querySelectorAll('li') ?? [])]
    .find((item) => item.querySelector('.what')?.textContent.endsWith(${JSON.stringify(copyName)}))`;
  assert.ok(await waitFor(`Boolean(${copyItem})`, (there) => there), 'the conflict copy was never listed: ' +
    (await page.evaluate(`(${cardOf('Photos')})?.textContent`)));
  const copyDisplay = await page.evaluate(`(${copyItem}).querySelector('.what').textContent`);
  await press(page, buttonIn(copyItem, 'Keep the original…'), 'Keep the original…');
  assert.equal(
    await page.evaluate(`(${copyItem})?.querySelector('.confirm')?.firstChild.textContent`),
    `${copyDisplay} goes to the Trash, and the original stays. The server keeps both versions in its history.`,
  );
  assert.ok(fs.existsSync(path.join(work, 'Photos', copyName)), 'the copy went before the confirmation');
  await press(page, buttonIn(copyItem, 'Move the copy to the Trash'), 'Move the copy to the Trash');

  assert.equal(await waitForFile(path.join(work, 'Photos', copyName), false), false, 'the copy is still there');
  const trashed = path.join(work, 'home/.local/share/Trash/files', copyName);
  assert.equal(fs.readFileSync(trashed, 'utf8'), 'sand, sea and a dog\n', 'the copy is not in the Trash');
  assert.equal(fs.readFileSync(path.join(work, 'Photos/beach.jpg'), 'utf8'), 'sand and sea\n');
  const trashedNotice = `${copyDisplay} is in the Trash; the original stays`;
  assert.equal(await waitFor(noticeText, (text) => text === trashedNotice), trashedNotice);
  assert.equal(
    await waitFor(`(${cardOf('Photos')})?.querySelector('.empty')?.textContent ?? null`,
      (text) => text === 'No conflict waits for you.'),
    'No conflict waits for you.',
  );
  assert.equal(await page.evaluate(`document.querySelectorAll('#content li .what').length`), 0);
} finally {
  page.close();
}
