// The Settings tab: updates, start at login and the clock; each choice is written by the tray,
// and the page then shows what it really kept.
import { call } from './host.js';
import { button, card, el } from './nodes.js';
import { page } from './state.js';
import { refresh } from './redraw.js';

export function settingsCards() {
  const update = page.snapshot.update;
  return [updatesCard(update), desktopCard(), clockCard()];
}

function choices(name, current, options, choose) {
  return el(
    'div',
    'choices',
    ...options.map(([value, label, note]) => {
      const input = document.createElement('input');
      input.type = 'radio';
      input.name = name;
      input.value = value;
      input.checked = current === value;
      input.addEventListener('change', () => choose(value));
      return el('label', 'choice', input, el('span', '', label), el('span', 'meta', note));
    }),
  );
}

async function choose(command, args) {
  await call(command, args);
  await refresh();
}

function updatesCard(update) {
  const versions = [];
  for (const root of page.snapshot.roots) {
    if (root.up && root.version !== '' && !versions.includes(root.version)) {
      versions.push(root.version);
    }
  }
  const lines = [];
  lines.push(el('div', '', 'This tray ' + update.tray_version + (versions.length ? '; daemons ' + versions.join(', ') : '')));
  if (update.checked_when !== null) {
    lines.push(el('div', '', 'Last asked ' + update.checked_when + (update.latest !== null ? ': the latest is ' + update.latest : '')));
  } else {
    lines.push(el('div', '', 'Not asked yet'));
  }
  if (update.available !== null) {
    lines.push(el('div', 'todo', update.available + ' is available' + (update.waits !== null ? ': ' + update.waits : '')));
  } else if (update.waits !== null) {
    lines.push(el('div', 'meta', update.waits));
  }
  if (update.installed !== null && update.installed_when !== null) {
    lines.push(el('div', '', update.installed + ' installed ' + update.installed_when));
  }
  if (update.error !== null) {
    lines.push(
      el('div', 'todo', 'Could not update' + (update.error_when !== null ? ' since ' + update.error_when : '') + ': ' + update.error),
    );
  }
  if (update.rejected.length) {
    lines.push(el('div', '', 'Taken back here, not installed again unless asked: ' + update.rejected.join(', ')));
  }
  if (update.problem !== null) {
    lines.push(el('div', 'todo', update.problem));
  }
  return card(
    el('h2', '', 'Updates'),
    choices(
      'updates',
      update.policy,
      [
        ['auto', 'Automatic', 'install each release as it comes'],
        ['notify', 'Notify only', 'show it here and in the menu'],
        ['off', 'Off', 'never ask'],
      ],
      (policy) => choose('set_update_policy', { policy }),
    ),
    ...lines,
    el(
      'div',
      'buttons',
      button('Update now', () => call('update_now', {}), {
        disabled: !update.can_ask,
        title: update.can_ask ? '' : 'No daemon is running here to ask',
      }),
    ),
  );
}

// A checkbox that sends `command` with `on` when a person changes it.
function checkbox(checked, command, text) {
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = checked;
  box.addEventListener('change', () => choose(command, { on: box.checked }));
  return el('label', 'choice', box, el('span', '', text));
}

function desktopCard() {
  const snap = page.snapshot;
  return card(
    el('h2', '', 'This desktop'),
    el(
      'div',
      'choices',
      checkbox(Boolean(snap.login), 'set_login', 'Start the tray when I log in'),
      checkbox(snap.notify !== false, 'set_notify', 'Show notifications'),
    ),
  );
}

function clockCard() {
  const snap = page.snapshot;
  return card(
    el('h2', '', 'Clock'),
    choices(
      'clock',
      snap.clock,
      [
        ['24h', '24-hour', '16:52'],
        ['12h', '12-hour', '4:52 PM'],
      ],
      (clock) => choose('set_clock', { clock }),
    ),
    snap.settings_error !== null
      ? el('div', 'todo', snap.settings_error + '; the defaults are in use until a choice here writes it anew.')
      : null,
    snap.settings_path !== null ? el('div', 'meta', 'Kept in ' + snap.settings_path) : null,
  );
}
