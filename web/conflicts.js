// The Conflicts tab: each root's open conflict copies and the ways to settle them.
import { call, invoke } from './host.js';
import { fill, t } from './i18n.js';
import { bdi, button, card, el, empty, joined, rootTitle, sentence } from './nodes.js';
import { CONFLICTS_EVERY_MS, busy, page } from './state.js';
import { confirmBox, confirmOnly } from './confirm.js';
import { redraw } from './redraw.js';

let conflictsAskedAt = 0;

export function conflictsCard(root) {
  const listing = root.conflicts;
  const parts = [rootTitle(root)];
  if (listing && listing.error === null) {
    parts.push(el('div', 'meta', ...sentence(t('listed at {time}'), { time: bdi(listing.at_when) })));
  }
  if (!root.up) {
    parts.push(empty(t('Its daemon is not running, so its conflicts cannot be listed.')));
  } else if (!listing) {
    parts.push(empty(t('Asking its daemon…')));
  } else if (listing.error !== null) {
    parts.push(empty(fill(t('Cannot list them: {error}'), { error: listing.error })));
  } else if (listing.open.length === 0) {
    parts.push(empty(t('No conflict waits for you.')));
  } else {
    parts.push(el('ul', 'list', ...listing.open.map((conflict) => conflictItem(root.root_id, conflict))));
  }
  return card(...parts);
}

function conflictItem(rootId, conflict) {
  const under = busy.has(rootId + '/' + conflict.seq);
  const anyHere = conflict.copy_here || conflict.original_here;
  const original = conflict.original_display !== null ? bdi(conflict.original_display) : t('what is since deleted');
  const line = [
    sentence(t('the competing version of {original}, from {device} at {time}'), {
      original,
      device: bdi(conflict.device_name),
      time: bdi(conflict.when),
    }),
  ];
  if (!conflict.copy_here) {
    line.push(t('the copy is not on this device'));
  }
  const prefix = rootId + '/' + conflict.seq + '/';
  const ask = (what) => () => confirmOnly(prefix + what);
  const item = el(
    'li',
    '',
    el('div', 'what', bdi(conflict.copy_display)),
    el('div', 'todo', ...joined(line)),
    el(
      'div',
      'buttons',
      button(t('Show in folder'), () => settle(rootId, conflict.seq, 'show'), { disabled: under || !anyHere }),
      button(t('Open both'), () => settle(rootId, conflict.seq, 'open_both'), { disabled: under || !anyHere }),
      button(t('Keep the original…'), ask('keep_original'), { disabled: under || !conflict.copy_here }),
      button(t('Keep the copy…'), ask('keep_copy'), { disabled: under || !conflict.can_swap }),
    ),
  );
  if (page.confirming.has(prefix + 'keep_original')) {
    item.appendChild(
      confirmBox(
        sentence(t('{copy} goes to the Trash, and the original stays. The server keeps both versions in its history.'), {
          copy: bdi(conflict.copy_display),
        }),
        t('Move the copy to the Trash'),
        () => settle(rootId, conflict.seq, 'keep_original'),
        under,
      ),
    );
  } else if (page.confirming.has(prefix + 'keep_copy')) {
    item.appendChild(
      confirmBox(
        sentence(t('{original} goes to the Trash, and the copy takes its name. The server keeps both versions in its history.'), {
          original: bdi(String(conflict.original_display)),
        }),
        t('Put the copy in its place'),
        () => settle(rootId, conflict.seq, 'keep_copy'),
        under,
      ),
    );
  }
  return item;
}

async function settle(rootId, seq, what) {
  const key = rootId + '/' + seq;
  page.confirming.delete(key + '/' + what);
  busy.add(key);
  redraw(false);
  await call('conflict', { rootId, seq, what });
  busy.delete(key);
  conflictsAskedAt = 0;
  askConflicts();
  redraw(false);
}

// Each listing has the server replay its journal, so conflicts are asked for sparingly; the
// answers arrive through the snapshot.
export function askConflicts() {
  const now = Date.now();
  if (now - conflictsAskedAt < CONFLICTS_EVERY_MS) {
    return;
  }
  conflictsAskedAt = now;
  if (!page.snapshot) {
    return;
  }
  for (const root of page.snapshot.roots) {
    if (root.up) {
      invoke('refresh_conflicts', { rootId: root.root_id }).catch(() => {});
    }
  }
}
