// The Recent activity tab: each root's latest changes; a row shows its item in the file manager
// (click or Enter) or copies its path (right click).
import { call } from './host.js';
import { fill, pt, t } from './i18n.js';
import { bdi, card, el, empty, isolated, rootTitle } from './nodes.js';
import { page } from './state.js';

const CHANGE_WORDS = {
  added: () => pt('change', 'added'),
  changed: () => pt('change', 'changed'),
  metadata: () => pt('change', 'metadata changed'),
  moved: () => pt('change', 'moved'),
  removed: () => pt('change', 'removed'),
  conflict: () => pt('change', 'conflict copy made'),
};

export function recentCard(root) {
  let body;
  if (!root.up) {
    body = empty(t('Its daemon is not running, so its activity cannot be read.'));
  } else if (root.recent.length === 0) {
    body = empty(t('Nothing synced since the daemon started.'));
  } else {
    const tooltip = fill(t('Click to show it in {file_manager}, right-click to copy its path'), {
      file_manager: isolated(page.snapshot.file_manager),
    });
    body = el('table', 'recent', el('tbody', '', ...root.recent.map((change) => recentRow(change, tooltip))));
    listenToRows(body, root.root_id, root.recent);
  }
  return card(rootTitle(root), body);
}

function recentRow(change, tooltip) {
  const up = change.direction === 'up';
  const direction = el('td', 'dir', up ? t('↑ sent') : t('↓ came'));
  direction.title = up ? t('sent from here') : t('from the server');
  const word = Object.prototype.hasOwnProperty.call(CHANGE_WORDS, change.change)
    ? CHANGE_WORDS[change.change]()
    : String(change.change);
  const row = el(
    'tr',
    'change',
    el('td', 'time', bdi(change.when)),
    direction,
    el('td', 'what', word),
    el('td', 'where', bdi(change.where)),
  );
  row.title = tooltip;
  row.tabIndex = 0;
  return row;
}

// Where the change left the item: a move's destination, else its path.
function changedPath(change) {
  const hasTo = change.to !== null && change.to !== undefined;
  return change.change === 'moved' && hasTo ? change.to : change.path;
}

// One listener per event on the table: a row stands for the change at its own place in `changes`.
function listenToRows(table, rootId, changes) {
  const changeAt = (event) => {
    const row = event.target.closest('tr.change');
    return row ? changes[row.sectionRowIndex] : undefined;
  };
  table.addEventListener('click', (event) => {
    const change = changeAt(event);
    if (change) {
      call('show_change', { rootId, path: changedPath(change) });
    }
  });
  table.addEventListener('keydown', (event) => {
    const change = changeAt(event);
    if (change && event.key === 'Enter' && !event.defaultPrevented) {
      event.preventDefault();
      call('show_change', { rootId, path: changedPath(change) });
    }
  });
  table.addEventListener('contextmenu', (event) => {
    const change = changeAt(event);
    if (change) {
      event.preventDefault();
      call('copy_change_path', { rootId, path: changedPath(change) });
    }
  });
}
