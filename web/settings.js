// The Settings tab: updates, start at login and the clock; each choice is written by the tray,
// and the page then shows what it really kept.
import { call } from './host.js';
import { fill, pt, t } from './i18n.js';
import { bdi, button, card, el, sentence } from './nodes.js';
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
  // A line of one sentence, whose values may be nodes.
  const line = (className, pattern, values) => el('div', className, ...sentence(pattern, values));
  const lines = [];
  const tray = bdi(update.tray_version);
  lines.push(
    versions.length
      ? line('', t('This tray {version}; daemons {versions}'), { version: tray, versions: bdi(versions.join(', ')) })
      : line('', t('This tray {version}'), { version: tray }),
  );
  if (update.checked_when !== null) {
    lines.push(
      update.latest !== null
        ? line('', t('Last asked {time}: the latest is {version}'), { time: bdi(update.checked_when), version: bdi(update.latest) })
        : line('', t('Last asked {time}'), { time: bdi(update.checked_when) }),
    );
  } else {
    lines.push(el('div', '', t('Not asked yet')));
  }
  if (update.available !== null) {
    const available = bdi(update.available);
    lines.push(
      update.waits !== null
        ? line('todo', t('{version} is available: {reason}'), { version: available, reason: update.waits })
        : line('todo', t('{version} is available'), { version: available }),
    );
  } else if (update.waits !== null) {
    lines.push(el('div', 'meta', update.waits));
  }
  if (update.installed !== null && update.installed_when !== null) {
    lines.push(line('', t('{version} installed {time}'), { version: bdi(update.installed), time: bdi(update.installed_when) }));
  }
  if (update.error !== null) {
    lines.push(
      update.error_when !== null
        ? line('todo', t('Could not update since {time}: {error}'), { time: bdi(update.error_when), error: update.error })
        : line('todo', t('Could not update: {error}'), { error: update.error }),
    );
  }
  if (update.rejected.length) {
    lines.push(
      line('', t('Taken back here, not installed again unless asked: {versions}'), { versions: bdi(update.rejected.join(', ')) }),
    );
  }
  if (update.problem !== null) {
    lines.push(el('div', 'todo', update.problem));
  }
  return card(
    el('h2', '', t('Updates')),
    choices(
      'updates',
      update.policy,
      [
        ['auto', t('Automatic'), t('install each release as it comes')],
        ['notify', t('Notify only'), t('show it here and in the menu')],
        ['off', pt('updates', 'Off'), t('never ask')],
      ],
      (policy) => choose('set_update_policy', { policy }),
    ),
    ...lines,
    el(
      'div',
      'buttons',
      button(t('Update now'), () => call('update_now', {}), {
        disabled: !update.can_ask,
        title: update.can_ask ? '' : t('No daemon is running here to ask'),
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
    el('h2', '', t('This desktop')),
    el(
      'div',
      'choices',
      checkbox(Boolean(snap.login), 'set_login', t('Start the tray when I log in')),
      checkbox(snap.notify !== false, 'set_notify', t('Show notifications')),
    ),
  );
}

function clockCard() {
  const snap = page.snapshot;
  return card(
    el('h2', '', t('Clock')),
    choices(
      'clock',
      snap.clock,
      [
        ['24h', t('24-hour'), '16:52'],
        // TRANSLATORS: a time of the afternoon on the 12-hour clock, as an example of it.
        ['12h', t('12-hour'), t('4:52 PM')],
      ],
      (clock) => choose('set_clock', { clock }),
    ),
    snap.settings_error !== null
      ? el(
          'div',
          'todo',
          fill(t('{error}; the defaults are in use until a choice here writes it anew.'), { error: snap.settings_error }),
        )
      : null,
    snap.settings_path !== null ? el('div', 'meta', ...sentence(t('Kept in {path}'), { path: bdi(snap.settings_path) })) : null,
  );
}
