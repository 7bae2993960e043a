// The page's state, shared by its modules, and the key that tells whether anything drawn changed.

// Each tab's label; the tabs themselves, their names and order, are TABS in tabs.js, which the build
// writes from the tray's one table of them.
export const TAB_LABELS = {
  status: 'Status',
  recent: 'Recent activity',
  problems: 'Problems',
  conflicts: 'Conflicts',
  deleted: 'Recently deleted',
  settings: 'Settings',
};
export const TICK_MS = 1000;
export const CONFLICTS_EVERY_MS = 3000;
export const DELETED_REUSE_MS = 60000;
export const SHOWN_STEP = 200;

// A window built anew starts from these values. What more than one module replaces lives in `page`
// (an imported binding cannot be assigned); the sets and the map are only ever changed in place.
export const page = {
  snapshot: null,
  tab: 'status',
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
