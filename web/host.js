// The host: every call of the page goes to the tray through window.velto, which the window injects
// before the page's own scripts.
import { t } from './i18n.js';
import { $ } from './nodes.js';

// The one way to the host: resolves with the command's JSON result, rejects with its failure text.
export function invoke(command, args) {
  const bridge = window.velto;
  if (!bridge || typeof bridge.invoke !== 'function') {
    return Promise.reject(t('the window gave the page no way to reach the tray'));
  }
  try {
    return Promise.resolve(bridge.invoke(command, args || {}));
  } catch (e) {
    return Promise.reject(e);
  }
}

export function failureText(e) {
  if (typeof e === 'string') {
    return e;
  }
  if (e && typeof e.message === 'string') {
    return e.message;
  }
  return String(e);
}

// Runs a command whose text result and failure go to the notice bar; gives whether it succeeded.
export async function call(command, args) {
  try {
    const result = await invoke(command, args);
    if (typeof result === 'string' && result !== '') {
      notice(result);
    }
    return true;
  } catch (e) {
    notice(failureText(e));
    return false;
  }
}

export function notice(text) {
  $('notice-text').textContent = text;
  $('notice').hidden = text === '';
}
