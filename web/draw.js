// Drawing: the header, the tab list and the cards of the tab shown, from the latest snapshot.
import { fill, nt, t } from './i18n.js';
import { $, card, el } from './nodes.js';
import { drawingKey, openConflicts, page, tabLabel } from './state.js';
import { TABS } from './tabs.js';
import { statusCard } from './status.js';
import { recentCard } from './recent.js';
import { problemsCard } from './problems.js';
import { conflictsCard } from './conflicts.js';
import { deletedCard } from './deleted.js';
import { settingsCards } from './settings.js';

let drawn = '';
// Whether the page has drawn a snapshot yet: the first drawing is marked for the benchmarks, which
// read it over DevTools.
let firstDrawn = false;

// Makes the tab list, a button per tab in the window's order, and gives its buttons; each drawing
// then marks the one shown.
export function makeTabList() {
  const buttons = TABS.map((name) => {
    const on = name === page.tab;
    const node = el('button', '', tabLabel(name));
    node.type = 'button';
    node.id = 'tab-' + name;
    node.dataset.tab = name;
    node.setAttribute('role', 'tab');
    node.setAttribute('aria-controls', 'content');
    node.setAttribute('aria-selected', on ? 'true' : 'false');
    node.tabIndex = on ? 0 : -1;
    return node;
  });
  $('tabs').replaceChildren(...buttons);
  return buttons;
}

// The texts of the page's fixed controls (index.html), in the language the page shows.
export function labelControls() {
  $('tabs').setAttribute('aria-label', t('Views'));
  $('notice-close').title = t('Close');
  $('notice-close').setAttribute('aria-label', t('Close'));
  $('deleted-search-label').textContent = t('Search');
  $('deleted-search').placeholder = t('Search by name or folder');
  $('deleted-days-label').textContent = t('Period');
  for (const option of $('deleted-days').options) {
    const days = Number(option.value);
    option.textContent = fill(nt('Last {count} day', 'Last {count} days', days), { count: days });
  }
  $('deleted-refresh').textContent = t('Refresh');
}

// Draws when anything shown changed since the last drawing, or always with `force`.
export function draw(force) {
  const snap = page.snapshot;
  if (!snap || page.languageLoading) {
    return;
  }
  const key = drawingKey();
  if (!force && key === drawn) {
    return;
  }
  drawn = key;

  $('deleted-bar').hidden = page.tab !== 'deleted';

  let problems = 0;
  let conflicts = 0;
  for (const root of snap.roots) {
    problems += root.problems.length;
    conflicts += openConflicts(root).length;
  }

  $('overall-dot').className = 'dot ' + snap.light;
  $('overall-text').textContent =
    snap.roots.length === 0 ? t('Velto: no roots') : fill(t('Velto: {light}'), { light: snap.light_word });

  const counts = { problems, conflicts };
  for (const node of document.querySelectorAll('#tabs [data-tab]')) {
    const name = node.dataset.tab;
    const on = name === page.tab;
    node.classList.toggle('on', on);
    node.setAttribute('aria-selected', on ? 'true' : 'false');
    node.tabIndex = on ? 0 : -1;
    const count = counts[name];
    // TRANSLATORS: a tab's label with how many problems or conflicts it shows, as "Problems (3)".
    node.textContent = count ? fill(t('{label} ({count})'), { label: tabLabel(name), count }) : tabLabel(name);
    if (on) {
      $('content').setAttribute('aria-labelledby', node.id);
    }
  }

  const focus = focusedPlace();
  $('content').replaceChildren(...tabCards());
  restoreFocus(focus);
  if (!firstDrawn) {
    firstDrawn = true;
    performance.mark('first-drawing');
  }
}

// A redraw replaces every control; a keyboard user keeps their place on the control that stands
// where the focused one stood.
const FOCUSABLE = 'button, input, select, [tabindex]';
function focusedPlace() {
  const active = document.activeElement;
  if (!active || active === $('content') || !$('content').contains(active)) {
    return null;
  }
  return { index: [...$('content').querySelectorAll(FOCUSABLE)].indexOf(active), text: active.textContent };
}

function restoreFocus(place) {
  if (!place || place.index < 0) {
    return;
  }
  const all = [...$('content').querySelectorAll(FOCUSABLE)];
  const same = all[place.index];
  const target = same && same.textContent === place.text ? same : all.find((node) => node.textContent === place.text) || same;
  if (target) {
    target.focus({ preventScroll: true });
  } else {
    $('content').focus({ preventScroll: true });
  }
}

function tabCards() {
  if (page.tab === 'settings') {
    return settingsCards();
  }
  if (page.snapshot.roots.length === 0) {
    return [noRootsCard()];
  }
  const perRoot = {
    status: statusCard,
    recent: recentCard,
    problems: problemsCard,
    conflicts: conflictsCard,
    deleted: deletedCard,
  }[page.tab];
  return page.snapshot.roots.map(perRoot);
}

function noRootsCard() {
  const snap = page.snapshot;
  return card(
    el('div', '', snap.registry_error !== null ? snap.registry_error : t('No roots on this device yet.')),
    el('div', 'todo', t('A root appears here once `velto init` or `velto clone` made it, or its daemon started.')),
  );
}
