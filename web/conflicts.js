// The Conflicts tab: each root's open conflict copies and the ways to settle them.
import { call, invoke } from './host.js';
import { button, card, el, empty, rootTitle } from './nodes.js';
import { CONFLICTS_EVERY_MS, busy, page } from './state.js';
import { confirmBox, confirmOnly } from './confirm.js';
import { redraw } from './redraw.js';

let conflictsAskedAt = 0;

export function conflictsCard(root) {
  const listing = root.conflicts;
  const parts = [rootTitle(root)];
  if (listing && listing.error === null) {
    parts.push(el('div', 'meta', 'listed at ' + listing.at_when));
  }
  if (!root.up) {
    parts.push(empty('Its daemon is not running, so its conflicts cannot be listed.'));
  } else if (!listing) {
    parts.push(empty('Asking its daemon…'));
  } else if (listing.error !== null) {
    parts.push(empty('Cannot list them: ' + listing.error));
  } else if (listing.open.length === 0) {
    parts.push(empty('No conflict waits for you.'));
  } else {
    parts.push(el('ul', 'list', ...listing.open.map((conflict) => conflictItem(root.root_id, conflict))));
  }
  return card(...parts);
}

function conflictItem(rootId, conflict) {
  const under = busy.has(rootId + '/' + conflict.seq);
  const anyHere = conflict.copy_here || conflict.original_here;
  const original = conflict.original_display !== null ? conflict.original_display : 'what is since deleted';
  let line = 'the competing version of ' + original + ', from ' + conflict.device_name + ' at ' + conflict.when;
  if (!conflict.copy_here) {
    line += ' · the copy is not on this device';
  }
  const prefix = rootId + '/' + conflict.seq + '/';
  const ask = (what) => () => confirmOnly(prefix + what);
  const item = el(
    'li',
    '',
    el('div', 'what', conflict.copy_display),
    el('div', 'todo', line),
    el(
      'div',
      'buttons',
      button('Show in folder', () => settle(rootId, conflict.seq, 'show'), { disabled: under || !anyHere }),
      button('Open both', () => settle(rootId, conflict.seq, 'open_both'), { disabled: under || !anyHere }),
      button('Keep the original…', ask('keep_original'), { disabled: under || !conflict.copy_here }),
      button('Keep the copy…', ask('keep_copy'), { disabled: under || !conflict.can_swap }),
    ),
  );
  if (page.confirming.has(prefix + 'keep_original')) {
    item.appendChild(
      confirmBox(
        conflict.copy_display + ' goes to the Trash, and the original stays. The server keeps both versions in its history.',
        'Move the copy to the Trash',
        () => settle(rootId, conflict.seq, 'keep_original'),
        under,
      ),
    );
  } else if (page.confirming.has(prefix + 'keep_copy')) {
    item.appendChild(
      confirmBox(
        String(conflict.original_display) +
          ' goes to the Trash, and the copy takes its name. The server keeps both versions in its history.',
        'Put the copy in its place',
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
