// The Problems tab: each root's problems with what to do about them.
import { t } from './i18n.js';
import { card, el, empty, rootTitle } from './nodes.js';
import { forgetControls } from './confirm.js';

export function problemsCard(root) {
  const body =
    root.problems.length === 0
      ? empty(t('No problems.'))
      : el(
          'ul',
          'list',
          ...root.problems.map((problem) =>
            el('li', '', el('div', 'what', problem.what), problem.todo ? el('div', 'todo', problem.todo) : null),
          ),
        );
  return card(rootTitle(root), body, forgetControls(root));
}
