// The Status tab: one card per root with its headline and what can be done with it.
import { call } from './host.js';
import { t } from './i18n.js';
import { bdi, button, card, el, joined, rootTitle, sentence } from './nodes.js';
import { forgetControls } from './confirm.js';

export function statusCard(root) {
  const id = root.root_id;
  const meta = [];
  if (root.server !== '') {
    meta.push(sentence(t('server {address}'), { address: bdi(root.server) }));
  }
  if (root.version !== '') {
    meta.push(sentence(t('daemon {version}'), { version: bdi(root.version) }));
  }
  const pause = root.paused_by_you ? [t('Resume'), 'resume'] : [t('Pause'), 'pause'];
  return card(
    rootTitle(root),
    el('div', 'headline', root.headline),
    meta.length ? el('div', 'meta', ...joined(meta)) : null,
    el(
      'div',
      'buttons',
      button(t('Sync now'), () => call('act', { rootId: id, what: 'sync_now' }), { disabled: !root.up }),
      button(pause[0], () => call('act', { rootId: id, what: pause[1] }), { disabled: !root.up }),
      button(t('Open folder'), () => call('open_folder', { rootId: id })),
      button(t('Open in browser'), () => call('open_server', { rootId: id }), { disabled: root.server === '' }),
    ),
    forgetControls(root),
  );
}
