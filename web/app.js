// The window's page: draws the tray's snapshot once a second and hands a person's choices back to
// the host. Everything that comes from outside goes into the page as text nodes, never as markup.
// This module wires the page's fixed controls and starts the ticks. No module imports one that
// imports it back: the tabs reach the drawing through redraw.js, which this connects first.
import { $ } from './nodes.js';
import { failureText, invoke, notice } from './host.js';
import { SHOWN_STEP, TICK_MS, page, picked } from './state.js';
import { askDeleted } from './deleted.js';
import { draw, labelControls, makeTabList } from './draw.js';
import { refresh, setTab, tick } from './ticks.js';
import { connect } from './redraw.js';

function searchChanged() {
  page.deletedQuery = $('deleted-search').value.trim().toLowerCase();
  page.deletedShown = SHOWN_STEP;
  draw(true);
}

function closeWindow() {
  invoke('close_window', {}).catch((e) => notice(failureText(e)));
}

function start() {
  connect({ draw, refresh });
  labelControls();
  const tabs = makeTabList();
  for (const node of tabs) {
    node.addEventListener('click', () => setTab(node.dataset.tab));
    // Arrow keys, Home and End move along the tab list and choose the tab reached.
    node.addEventListener('keydown', (event) => {
      const at = tabs.indexOf(node);
      const to = {
        ArrowLeft: (at + tabs.length - 1) % tabs.length,
        ArrowRight: (at + 1) % tabs.length,
        Home: 0,
        End: tabs.length - 1,
      }[event.key];
      if (to === undefined) {
        return;
      }
      event.preventDefault();
      setTab(tabs[to].dataset.tab);
      tabs[to].focus();
    });
  }
  $('notice-close').addEventListener('click', () => notice(''));
  $('deleted-search').addEventListener('input', searchChanged);
  $('deleted-days').addEventListener('change', () => {
    page.deletedDays = Number($('deleted-days').value);
    picked.clear();
    askDeleted(true);
    draw(true);
  });
  $('deleted-refresh').addEventListener('click', () => {
    askDeleted(true);
    draw(true);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing || event.keyCode === 229) {
      return;
    }
    const search = $('deleted-search');
    if (event.target === search && search.value !== '') {
      // The field clears itself instead of the window closing.
      event.preventDefault();
      search.value = '';
      searchChanged();
      return;
    }
    closeWindow();
  });

  tick();
  setInterval(tick, TICK_MS);
}

start();
