// Ticks and tabs: the snapshot asked for once a second, and the tab requests and notices it carries.
import { failureText, invoke, notice } from './host.js';
import { fill, htmlLanguage, rightToLeft, t, useLanguage } from './i18n.js';
import { busy, deleted, page } from './state.js';
import { TABS } from './tabs.js';
import { askConflicts } from './conflicts.js';
import { askDeleted } from './deleted.js';
import { draw, labelControls } from './draw.js';

let seenTab = 0;
let seenNotice = 0;
let clockSeen = null;

// Snapshot answers can overtake each other when the host is slow; only the newest one asked for
// is taken, so a tab request or notice is never acted on twice.
let snapshotAsked = 0;
let snapshotTaken = 0;

export async function tick() {
  const asked = ++snapshotAsked;
  let snap;
  try {
    snap = await invoke('snapshot', {});
  } catch (e) {
    notice(fill(t('The tray cannot read its own state: {error}'), { error: failureText(e) }));
    return;
  }
  if (asked < snapshotTaken) {
    return;
  }
  snapshotTaken = asked;
  page.snapshot = snap;
  followLanguage(typeof snap.language === 'string' ? snap.language : 'en');
  // The deleted lists carry times the tray worded when it listed them: another clock lists them again.
  if (clockSeen !== null && snap.clock !== clockSeen && deleted.size > 0) {
    askDeleted(true);
  }
  clockSeen = snap.clock;
  dropForgottenMarks();
  const [tabSeq, tabName] = snap.tab;
  if (tabSeq !== seenTab) {
    seenTab = tabSeq;
    if (tabName !== '') {
      setTab(tabName);
    }
  }
  const [noticeSeq, noticeText] = snap.notice;
  if (noticeSeq !== seenNotice) {
    seenNotice = noticeSeq;
    if (noticeText !== '') {
      notice(noticeText);
    }
  }
  draw(false);
}

// The page's own texts follow the language of the snapshot's: its catalogue is loaded, then the
// page is laid out in its direction and drawn anew. Until then nothing is drawn, so that a window
// does not show its first drawing in English.
function followLanguage(language) {
  if (language === page.language) {
    return;
  }
  page.language = language;
  page.languageLoading = true;
  useLanguage(language).then(() => {
    if (page.language !== language) {
      return;
    }
    page.languageLoading = false;
    document.documentElement.lang = htmlLanguage(language);
    document.documentElement.dir = rightToLeft(language) ? 'rtl' : 'ltr';
    labelControls();
    draw(true);
  });
}

// A forgotten root's mark waits until the root leaves the snapshot; then it goes with it.
function dropForgottenMarks() {
  const ids = new Set(page.snapshot.roots.map((root) => root.root_id));
  for (const key of busy) {
    if (key.endsWith('/forget') && !ids.has(key.slice(0, -'/forget'.length))) {
      busy.delete(key);
    }
  }
}

export function setTab(name) {
  if (!TABS.includes(name)) {
    return;
  }
  page.tab = name;
  if (name === 'conflicts') {
    askConflicts();
  } else if (name === 'deleted') {
    askDeleted(false);
  }
  draw(true);
}

// Takes a fresh snapshot after a setting changed, then draws whatever the tray really kept.
export async function refresh() {
  await tick();
  draw(true);
}
