// The Status tab: one card per root with its headline and what can be done with it.
import { call } from './host.js';
import { button, card, el, rootTitle } from './nodes.js';
import { forgetControls } from './confirm.js';

export function statusCard(root) {
  const id = root.root_id;
  const meta = [];
  if (root.server !== '') {
    meta.push('server ' + root.server);
  }
  if (root.version !== '') {
    meta.push('daemon ' + root.version);
  }
  const pause = root.paused_by_you ? ['Resume', 'resume'] : ['Pause', 'pause'];
  return card(
    rootTitle(root),
    el('div', 'headline', root.headline),
    meta.length ? el('div', 'meta', meta.join(' · ')) : null,
    el(
      'div',
      'buttons',
      button('Sync now', () => call('act', { rootId: id, what: 'sync_now' }), { disabled: !root.up }),
      button(pause[0], () => call('act', { rootId: id, what: pause[1] }), { disabled: !root.up }),
      button('Open folder', () => call('open_folder', { rootId: id })),
      button('Open in browser', () => call('open_server', { rootId: id }), { disabled: root.server === '' }),
    ),
    forgetControls(root),
  );
}
