// The page's state, shared by its modules, and the key that tells whether anything drawn changed.
import { t } from './i18n.js';

// Each tab's label, in the language the page shows; the tabs themselves, their names and order, are
// TABS in tabs.js, which the build writes from the tray's one table of them.
const TAB_LABELS = {
  status: () => t('Status'),
  recent: () => t('Recent activity'),
  problems: () => t('Problems'),
  conflicts: () => t('Conflicts'),
  deleted: () => t('Recently deleted'),
  settings: () => t('Settings'),
};
export function tabLabel(name) {
  return Object.hasOwn(TAB_LABELS, name) ? TAB_LABELS[name]() : name;
}
export const TICK_MS = 1000;
export const CONFLICTS_EVERY_MS = 3000;
export const DELETED_REUSE_MS = 60000;
export const SHOWN_STEP = 200;

// A window built anew starts from these values. What more than one module replaces lives in `page`
// (an imported binding cannot be assigned); the sets and the map are only ever changed in place.
export const page = {
  snapshot: null,
  tab: 'status',
  // The language the snapshot's texts are in, which the page's own follow; while its catalogue
  // loads, nothing is drawn.
  language: 'en',
  languageLoading: false,
  confirming: new Set(),
  deletedDays: 30,
  deletedQuery: '',
  deletedShown: SHOWN_STEP,
  deletedVersion: 0,
};
// Marks of commands under way: "root/forget", "root/undelete", "root/seq" for a conflict.
export const busy = new Set();
// Each root's deleted list and the state of asking for it, by root id.
export const deleted = new Map();
// Ticked deleted entries, as "root/entry id".
export const picked = new Set();

export function openConflicts(root) {
  return root.conflicts && Array.isArray(root.conflicts.open) ? root.conflicts.open : [];
}

// The Recently deleted tab leaves out what changes every second and it does not show, so that its
// long lists are not built again each tick.
export function drawingKey() {
  const snap = page.snapshot;
  if (page.tab === 'deleted') {
    return JSON.stringify([
      page.tab,
      snap.light,
      snap.roots.map((root) => [
        root.root_id,
        root.name,
        root.path,
        root.light,
        root.up,
        root.problems.length,
        openConflicts(root).length,
      ]),
      page.deletedVersion,
      page.deletedQuery,
      page.deletedShown,
      [...picked],
      [...busy],
    ]);
  }
  return JSON.stringify([page.tab, { ...snap, now: 0 }, [...page.confirming], [...busy]]);
}
