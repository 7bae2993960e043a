// Confirmations: a choice that cannot be taken back asks again in a box under its button, and the
// Forget… of a root whose folder is gone.
import { call } from './host.js';
import { t } from './i18n.js';
import { bdi, button, el, sentence } from './nodes.js';
import { busy, page } from './state.js';
import { redraw } from './redraw.js';

// `text`: the question's parts as el() takes them (sentence() gives them).
export function confirmBox(text, yes, onYes, disabled) {
  return el(
    'div',
    'confirm',
    el('div', '', ...text),
    el(
      'div',
      'buttons',
      button(yes, onYes, { className: 'act danger', disabled }),
      button(t('Cancel'), () => {
        page.confirming = new Set();
        redraw(false);
      }),
    ),
  );
}

// Asks for the confirmation `key`, and drops any other one open.
export function confirmOnly(key) {
  page.confirming = new Set([key]);
  redraw(false);
}

export function forgetControls(root) {
  if (!root.gone) {
    return null;
  }
  const key = root.root_id + '/forget';
  const waiting = busy.has(key);
  const box = el('div', 'forget', el('div', 'buttons', button(t('Forget…'), () => confirmOnly(key), { disabled: waiting })));
  if (page.confirming.has(key)) {
    box.appendChild(
      confirmBox(
        sentence(
          t(
            "{path} comes off this device's list of roots. Nothing in it or on the server changes, and should the root come back there, its daemon lists it again when it starts.",
          ),
          { path: bdi(root.path) },
        ),
        t('Take it off the list'),
        () => forget(root.root_id),
        waiting,
      ),
    );
  }
  return box;
}

async function forget(rootId) {
  const key = rootId + '/forget';
  page.confirming.delete(key);
  busy.add(key);
  redraw(false);
  // After a success the mark stays until the root leaves the list, so Forget cannot be pressed twice.
  if (!(await call('forget', { rootId }))) {
    busy.delete(key);
  }
  redraw(false);
}
