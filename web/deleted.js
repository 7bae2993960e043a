// The Recently deleted tab: each root's deleted entries, searched, ticked and restored.
import { call, failureText, invoke } from './host.js';
import { fill, nt, t } from './i18n.js';
import { bdi, button, card, el, empty, isolated, joined, rootTitle, sentence } from './nodes.js';
import { DELETED_REUSE_MS, SHOWN_STEP, busy, deleted, page, picked } from './state.js';
import { redraw } from './redraw.js';

let deletedToken = 0;

// Asks the daemons for their deleted lists. Each first answer has the daemon read the server's
// whole history, so a fresh answer for the same period is reused unless `force`.
export function askDeleted(force, onlyRoot) {
  if (!page.snapshot) {
    return;
  }
  for (const root of page.snapshot.roots) {
    const rootId = root.root_id;
    if (!root.up || (onlyRoot !== undefined && rootId !== onlyRoot)) {
      continue;
    }
    const now = Date.now();
    const entry = deleted.get(rootId);
    if (!force && entry && (entry.loading || (entry.days === page.deletedDays && now - entry.asked < DELETED_REUSE_MS))) {
      continue;
    }
    const token = ++deletedToken;
    const days = page.deletedDays;
    deleted.set(rootId, {
      loading: true,
      days,
      token,
      asked: now,
      list: entry ? entry.list : undefined,
      listDays: entry ? entry.listDays : undefined,
      error: entry ? entry.error : undefined,
    });
    page.deletedVersion += 1;
    invoke('deleted', { rootId, days })
      .then(
        (list) => {
          const current = deleted.get(rootId);
          if (current && current.token === token) {
            deleted.set(rootId, { loading: false, days, token, asked: Date.now(), list, listDays: days });
            searchTextsOf(list);
          }
        },
        (e) => {
          const current = deleted.get(rootId);
          if (current && current.token === token) {
            current.error = failureText(e);
            current.loading = false;
          }
        },
      )
      .then(() => {
        page.deletedVersion += 1;
        redraw(true);
      });
  }
}

// The lower-case texts an entry is searched by, worked out once per list when it arrives.
const searchTexts = new WeakMap();
function searchTextsOf(list) {
  let texts = searchTexts.get(list);
  if (!texts) {
    texts = list.items.map((item) => (item.path + '\n' + item.device_name).toLowerCase());
    searchTexts.set(list, texts);
  }
  return texts;
}

// The first `shown` matching entries, and how many match in all.
function matchingItems(list, shown) {
  if (page.deletedQuery === '') {
    return { count: list.items.length, first: list.items.slice(0, shown) };
  }
  const texts = searchTextsOf(list);
  const first = [];
  let count = 0;
  for (let i = 0; i < texts.length; i++) {
    if (texts[i].includes(page.deletedQuery)) {
      if (count < shown) {
        first.push(list.items[i]);
      }
      count += 1;
    }
  }
  return { count, first };
}

function pickedOf(rootId) {
  const prefix = rootId + '/';
  const ids = [];
  for (const key of picked) {
    if (key.startsWith(prefix)) {
      ids.push(key.slice(prefix.length));
    }
  }
  return ids;
}

export function deletedCard(root) {
  const entry = deleted.get(root.root_id);
  if (!root.up) {
    return card(rootTitle(root), empty(t('Its daemon is not running, so what was deleted cannot be listed.')));
  }
  if (!entry || (entry.loading && !entry.list)) {
    return card(
      rootTitle(root),
      empty(t("Asking its daemon, which reads the server's history for it: the first time can take a minute.")),
    );
  }
  if (!entry.list) {
    return card(rootTitle(root), empty(fill(t('Cannot list it: {error}'), { error: entry.error })));
  }
  return card(rootTitle(root), ...deletedListParts(root.root_id, entry));
}

function deletedListParts(rootId, entry) {
  const list = entry.list;
  const matching = matchingItems(list, page.deletedShown);
  const period = fill(nt('the last {days} day', 'the last {days} days', entry.listDays), { days: entry.listDays });
  let count = fill(nt('{count} deleted in {period}', '{count} deleted in {period}', list.items.length), {
    count: list.items.length,
    period,
  });
  if (page.deletedQuery !== '') {
    // TRANSLATORS: how many were deleted, then how many of them match the search.
    count = fill(t('{deleted}, {matching}'), {
      deleted: count,
      matching: fill(nt('{count} matching', '{count} matching', matching.count), { count: matching.count }),
    });
  }
  const line = [count, sentence(t('listed at {time}'), { time: bdi(list.at_when) })];
  if (entry.loading) {
    line.push(t('asking again…'));
  }
  if (entry.error !== undefined) {
    line.push(fill(t('could not list it again: {error}'), { error: entry.error }));
  }
  const parts = [el('div', 'meta', ...joined(line))];
  if (list.items.length === 0) {
    parts.push(empty(t('Nothing to restore.')));
  } else if (matching.count === 0) {
    parts.push(empty(t('Nothing deleted matches.')));
  } else {
    const shown = matching.first;
    const ticked = pickedOf(rootId);
    const restoring = busy.has(rootId + '/undelete');
    parts.push(
      el(
        'div',
        'buttons',
        button(
          ticked.length ? fill(t('Restore selected ({count})'), { count: ticked.length }) : t('Restore selected'),
          () => restore(rootId, ticked),
          { disabled: restoring || ticked.length === 0 },
        ),
        button(
          t('Select all shown'),
          () => {
            for (const item of shown) {
              picked.add(rootId + '/' + item.id);
            }
            redraw(false);
          },
          { disabled: restoring },
        ),
        ticked.length
          ? button(
              t('Clear selection'),
              () => {
                for (const id of ticked) {
                  picked.delete(rootId + '/' + id);
                }
                redraw(false);
              },
              { disabled: restoring },
            )
          : null,
      ),
    );
    const table = el('table', 'deleted', el('tbody', '', ...shown.map((item) => deletedRow(rootId, item, restoring))));
    listenToRows(table, rootId, shown);
    parts.push(table);
    if (matching.count > page.deletedShown) {
      const hidden = matching.count - page.deletedShown;
      parts.push(
        el(
          'div',
          'buttons',
          button(fill(nt('Show more ({count} not shown)', 'Show more ({count} not shown)', hidden), { count: hidden }), () => {
            page.deletedShown += SHOWN_STEP;
            redraw(false);
          }),
        ),
      );
    }
  }
  parts.push(
    el(
      'div',
      'note',
      t(
        'Restore brings it back on every device as it was when deleted. Nothing is replaced: where its name is taken now, it comes back beside it under another. If an antivirus removed it, it may remove it again once it is back here; tell the antivirus to allow it.',
      ),
    ),
  );
  return parts;
}

function deletedRow(rootId, item, restoring) {
  const name = item.kind === 'dir' ? item.path + '/' : item.path;
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.title = t('Select');
  box.setAttribute('aria-label', fill(t('Select {name}'), { name: isolated(name) }));
  box.checked = picked.has(rootId + '/' + item.id);
  const meta = [
    bdi(item.size),
    sentence(t('deleted {time} by {device}'), { time: bdi(item.when), device: bdi(item.device_name) }),
  ];
  if (item.folder_gone) {
    meta.push(t('its folder is deleted too and comes back with it'));
  }
  return el(
    'tr',
    '',
    el('td', 'pick', box),
    el('td', 'entry', el('div', 'name', bdi(name)), el('div', 'meta', ...joined(meta))),
    el('td', 'restore', button(t('Restore'), null, { disabled: restoring })),
  );
}

// One listener per event on the table: a row stands for the entry at its own place in `shown`,
// which can be thousands long.
function listenToRows(table, rootId, shown) {
  table.addEventListener('change', (event) => {
    const box = event.target.closest('td.pick > input');
    if (!box) {
      return;
    }
    const key = rootId + '/' + shown[box.closest('tr').sectionRowIndex].id;
    if (box.checked) {
      picked.add(key);
    } else {
      picked.delete(key);
    }
    redraw(false);
  });
  table.addEventListener('click', (event) => {
    const restoreButton = event.target.closest('td.restore > button');
    if (restoreButton && !restoreButton.disabled) {
      restore(rootId, [shown[restoreButton.closest('tr').sectionRowIndex].id]);
    }
  });
}

async function restore(rootId, ids) {
  const key = rootId + '/undelete';
  busy.add(key);
  redraw(false);
  await call('undelete', { rootId, ids });
  busy.delete(key);
  for (const id of ids) {
    picked.delete(rootId + '/' + id);
  }
  askDeleted(true, rootId);
  redraw(false);
}
