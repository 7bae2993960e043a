// The window's page: draws the tray's snapshot once a second and hands a person's choices back to
// the host. Everything that comes from outside goes into the page as text nodes, never as markup.
'use strict';

(function () {
  const TABS = ['status', 'recent', 'problems', 'conflicts', 'deleted', 'settings'];
  const TAB_LABELS = {
    status: 'Status',
    recent: 'Recent activity',
    problems: 'Problems',
    conflicts: 'Conflicts',
    deleted: 'Recently deleted',
    settings: 'Settings',
  };
  const CHANGE_WORDS = {
    added: 'added',
    changed: 'changed',
    metadata: 'metadata changed',
    moved: 'moved',
    removed: 'removed',
    conflict: 'conflict copy made',
  };
  const TICK_MS = 1000;
  const CONFLICTS_EVERY_MS = 3000;
  const DELETED_REUSE_MS = 60000;
  const SHOWN_STEP = 200;

  // ---- page state: a window built anew starts from these values ----
  let state = null;
  let tab = 'status';
  let seenTab = 0;
  let seenNotice = 0;
  let clockSeen = null;
  let drawn = '';
  let confirming = new Set();
  const busy = new Set();
  let conflictsAskedAt = 0;
  const deleted = new Map();
  let deletedDays = 30;
  let deletedQuery = '';
  let deletedShown = SHOWN_STEP;
  let deletedVersion = 0;
  let deletedToken = 0;
  const picked = new Set();

  // Snapshot answers can overtake each other when the host is slow; only the newest one asked for
  // is taken, so a tab request or notice is never acted on twice.
  let snapshotAsked = 0;
  let snapshotTaken = 0;

  const $ = (id) => document.getElementById(id);

  // ---- the host ----

  // The one way to the host: resolves with the command's JSON result, rejects with its failure text.
  function invoke(command, args) {
    const bridge = window.velto;
    if (!bridge || typeof bridge.invoke !== 'function') {
      return Promise.reject('the window gave the page no way to reach the tray');
    }
    try {
      return Promise.resolve(bridge.invoke(command, args || {}));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function failureText(e) {
    if (typeof e === 'string') {
      return e;
    }
    if (e && typeof e.message === 'string') {
      return e.message;
    }
    return String(e);
  }

  // Runs a command whose text result and failure go to the notice bar; gives whether it succeeded.
  async function call(command, args) {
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

  function notice(text) {
    $('notice-text').textContent = text;
    $('notice').hidden = text === '';
  }

  // ---- building nodes ----

  // el('div', 'a b', child, 'text', ...): an element with classes and children; strings become text nodes.
  function el(tag, className, ...children) {
    const node = document.createElement(tag);
    if (className) {
      node.className = className;
    }
    for (const child of children) {
      if (child === null || child === undefined || child === false) {
        continue;
      }
      node.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
    }
    return node;
  }

  function button(label, onClick, options = {}) {
    const node = el('button', options.className || 'act', label);
    node.type = 'button';
    node.disabled = Boolean(options.disabled);
    if (options.title) {
      node.title = options.title;
    }
    node.addEventListener('click', onClick);
    return node;
  }

  function dot(light) {
    const node = el('span', 'dot ' + light);
    node.setAttribute('aria-hidden', 'true');
    return node;
  }

  function card(...children) {
    return el('section', 'card', ...children);
  }

  function rootTitle(root) {
    return el(
      'div',
      'title',
      el('h2', '', dot(root.light), el('span', 'name', root.name), el('span', 'light-word', root.light_word)),
      el('div', 'path', root.path),
    );
  }

  function empty(text) {
    return el('div', 'empty', text);
  }

  // ---- ticks and tabs ----

  async function tick() {
    const asked = ++snapshotAsked;
    let snap;
    try {
      snap = await invoke('snapshot', {});
    } catch (e) {
      notice('The tray cannot read its own state: ' + failureText(e));
      return;
    }
    if (asked < snapshotTaken) {
      return;
    }
    snapshotTaken = asked;
    state = snap;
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

  // A forgotten root's mark waits until the root leaves the snapshot; then it goes with it.
  function dropForgottenMarks() {
    const ids = new Set(state.roots.map((root) => root.root_id));
    for (const key of busy) {
      if (key.endsWith('/forget') && !ids.has(key.slice(0, -'/forget'.length))) {
        busy.delete(key);
      }
    }
  }

  function setTab(name) {
    if (!TABS.includes(name)) {
      return;
    }
    tab = name;
    if (name === 'conflicts') {
      askConflicts();
    } else if (name === 'deleted') {
      askDeleted(false);
    }
    draw(true);
  }

  // Takes a fresh snapshot after a setting changed, then draws whatever the tray really kept.
  async function refresh() {
    await tick();
    draw(true);
  }

  // ---- drawing ----

  function drawingKey() {
    if (tab === 'deleted') {
      return JSON.stringify([
        tab,
        state.light,
        state.roots.map((root) => [
          root.root_id,
          root.name,
          root.path,
          root.light,
          root.up,
          root.problems.length,
          openConflicts(root).length,
        ]),
        deletedVersion,
        deletedQuery,
        deletedShown,
        [...picked],
        [...busy],
      ]);
    }
    return JSON.stringify([tab, { ...state, now: 0 }, [...confirming], [...busy]]);
  }

  function openConflicts(root) {
    return root.conflicts && Array.isArray(root.conflicts.open) ? root.conflicts.open : [];
  }

  function draw(force) {
    if (!state) {
      return;
    }
    const key = drawingKey();
    if (!force && key === drawn) {
      return;
    }
    drawn = key;

    $('deleted-bar').hidden = tab !== 'deleted';

    let problems = 0;
    let conflicts = 0;
    for (const root of state.roots) {
      problems += root.problems.length;
      conflicts += openConflicts(root).length;
    }

    $('overall-dot').className = 'dot ' + state.light;
    $('overall-text').textContent =
      state.roots.length === 0 ? 'Velto: no roots' : 'Velto: ' + state.light_word;

    const counts = { problems, conflicts };
    for (const node of document.querySelectorAll('#tabs [data-tab]')) {
      const name = node.dataset.tab;
      const on = name === tab;
      node.classList.toggle('on', on);
      node.setAttribute('aria-selected', on ? 'true' : 'false');
      node.tabIndex = on ? 0 : -1;
      const count = counts[name];
      node.textContent = count ? TAB_LABELS[name] + ' (' + count + ')' : TAB_LABELS[name];
      if (on) {
        $('content').setAttribute('aria-labelledby', node.id);
      }
    }

    const focus = focusedPlace();
    $('content').replaceChildren(...tabCards());
    restoreFocus(focus);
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
    if (tab === 'settings') {
      return settingsCards();
    }
    if (state.roots.length === 0) {
      return [noRootsCard()];
    }
    const perRoot = {
      status: statusCard,
      recent: recentCard,
      problems: problemsCard,
      conflicts: conflictsCard,
      deleted: deletedCard,
    }[tab];
    return state.roots.map(perRoot);
  }

  function noRootsCard() {
    return card(
      el('div', '', state.registry_error !== null ? state.registry_error : 'No roots on this device yet.'),
      el('div', 'todo', 'A root appears here once `velto init` or `velto clone` made it, or its daemon started.'),
    );
  }

  // ---- Status ----

  function statusCard(root) {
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

  function forgetControls(root) {
    if (!root.gone) {
      return null;
    }
    const key = root.root_id + '/forget';
    const waiting = busy.has(key);
    const box = el(
      'div',
      'forget',
      el(
        'div',
        'buttons',
        button(
          'Forget…',
          () => {
            confirming = new Set([key]);
            draw(false);
          },
          { disabled: waiting },
        ),
      ),
    );
    if (confirming.has(key)) {
      box.appendChild(
        confirmBox(
          root.path +
            " comes off this device's list of roots. Nothing in it or on the server changes, and should the root come back there, its daemon lists it again when it starts.",
          'Take it off the list',
          () => forget(root.root_id),
          waiting,
        ),
      );
    }
    return box;
  }

  function confirmBox(text, yes, onYes, disabled) {
    return el(
      'div',
      'confirm',
      el('div', '', text),
      el(
        'div',
        'buttons',
        button(yes, onYes, { className: 'act danger', disabled }),
        button('Cancel', () => {
          confirming = new Set();
          draw(false);
        }),
      ),
    );
  }

  async function forget(rootId) {
    const key = rootId + '/forget';
    confirming.delete(key);
    busy.add(key);
    draw(false);
    // After a success the mark stays until the root leaves the list, so Forget cannot be pressed twice.
    if (!(await call('forget', { rootId }))) {
      busy.delete(key);
    }
    draw(false);
  }

  // ---- Recent activity ----

  function recentCard(root) {
    let body;
    if (!root.up) {
      body = empty('Its daemon is not running, so its activity cannot be read.');
    } else if (root.recent.length === 0) {
      body = empty('Nothing synced since the daemon started.');
    } else {
      const tooltip = 'Click to show it in ' + state.file_manager + ', right-click to copy its path';
      body = el('table', 'recent', el('tbody', '', ...root.recent.map((change) => recentRow(root.root_id, change, tooltip))));
    }
    return card(rootTitle(root), body);
  }

  function recentRow(rootId, change, tooltip) {
    const up = change.direction === 'up';
    const direction = el('td', 'dir', up ? '↑ sent' : '↓ came');
    direction.title = up ? 'sent from here' : 'from the server';
    const hasTo = change.to !== null && change.to !== undefined;
    const word = Object.prototype.hasOwnProperty.call(CHANGE_WORDS, change.change)
      ? CHANGE_WORDS[change.change]
      : String(change.change);
    const row = el(
      'tr',
      'change',
      el('td', 'time', change.when),
      direction,
      el('td', 'what', word),
      el('td', 'where', change.where),
    );
    row.title = tooltip;
    row.tabIndex = 0;
    // Where the change left the item: a move's destination, else its path.
    const path = change.change === 'moved' && hasTo ? change.to : change.path;
    row.addEventListener('click', () => call('show_change', { rootId, path }));
    row.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !event.defaultPrevented) {
        event.preventDefault();
        call('show_change', { rootId, path });
      }
    });
    row.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      call('copy_change_path', { rootId, path });
    });
    return row;
  }

  // ---- Problems ----

  function problemsCard(root) {
    const body =
      root.problems.length === 0
        ? empty('No problems.')
        : el(
            'ul',
            'list',
            ...root.problems.map((problem) =>
              el('li', '', el('div', 'what', problem.what), problem.todo ? el('div', 'todo', problem.todo) : null),
            ),
          );
    return card(rootTitle(root), body, forgetControls(root));
  }

  // ---- Conflicts ----

  function conflictsCard(root) {
    const listing = root.conflicts;
    const parts = [rootTitle(root)];
    if (listing && listing.error === null) {
      parts.push(el('div', 'meta', 'listed at ' + listing.at_when));
    }
    if (!root.up) {
      parts.push(empty('Its daemon is not running, so its conflicts cannot be listed.'));
    } else if (!listing) {
      parts.push(empty('Asking its daemon…'));
    } else if (listing.error !== null) {
      parts.push(empty('Cannot list them: ' + listing.error));
    } else if (listing.open.length === 0) {
      parts.push(empty('No conflict waits for you.'));
    } else {
      parts.push(el('ul', 'list', ...listing.open.map((conflict) => conflictItem(root.root_id, conflict))));
    }
    return card(...parts);
  }

  function conflictItem(rootId, conflict) {
    const under = busy.has(rootId + '/' + conflict.seq);
    const anyHere = conflict.copy_here || conflict.original_here;
    const original = conflict.original_display !== null ? conflict.original_display : 'what is since deleted';
    let line = 'the competing version of ' + original + ', from ' + conflict.device_name + ' at ' + conflict.when;
    if (!conflict.copy_here) {
      line += ' · the copy is not on this device';
    }
    const ask = (what) => () => {
      confirming = new Set([rootId + '/' + conflict.seq + '/' + what]);
      draw(false);
    };
    const item = el(
      'li',
      '',
      el('div', 'what', conflict.copy_display),
      el('div', 'todo', line),
      el(
        'div',
        'buttons',
        button('Show in folder', () => settle(rootId, conflict.seq, 'show'), { disabled: under || !anyHere }),
        button('Open both', () => settle(rootId, conflict.seq, 'open_both'), { disabled: under || !anyHere }),
        button('Keep the original…', ask('keep_original'), { disabled: under || !conflict.copy_here }),
        button('Keep the copy…', ask('keep_copy'), { disabled: under || !conflict.can_swap }),
      ),
    );
    const prefix = rootId + '/' + conflict.seq + '/';
    if (confirming.has(prefix + 'keep_original')) {
      item.appendChild(
        confirmBox(
          conflict.copy_display +
            ' goes to the Trash, and the original stays. The server keeps both versions in its history.',
          'Move the copy to the Trash',
          () => settle(rootId, conflict.seq, 'keep_original'),
          under,
        ),
      );
    } else if (confirming.has(prefix + 'keep_copy')) {
      item.appendChild(
        confirmBox(
          String(conflict.original_display) +
            ' goes to the Trash, and the copy takes its name. The server keeps both versions in its history.',
          'Put the copy in its place',
          () => settle(rootId, conflict.seq, 'keep_copy'),
          under,
        ),
      );
    }
    return item;
  }

  async function settle(rootId, seq, what) {
    const key = rootId + '/' + seq;
    confirming.delete(key + '/' + what);
    busy.add(key);
    draw(false);
    await call('conflict', { rootId, seq, what });
    busy.delete(key);
    conflictsAskedAt = 0;
    askConflicts();
    draw(false);
  }

  // Each listing has the server replay its journal, so conflicts are asked for sparingly; the
  // answers arrive through the snapshot.
  function askConflicts() {
    const now = Date.now();
    if (now - conflictsAskedAt < CONFLICTS_EVERY_MS) {
      return;
    }
    conflictsAskedAt = now;
    if (!state) {
      return;
    }
    for (const root of state.roots) {
      if (root.up) {
        invoke('refresh_conflicts', { rootId: root.root_id }).catch(() => {});
      }
    }
  }

  // ---- Recently deleted ----

  // Asks the daemons for their deleted lists. Each first answer has the daemon read the server's
  // whole history, so a fresh answer for the same period is reused unless `force`.
  function askDeleted(force, onlyRoot) {
    if (!state) {
      return;
    }
    for (const root of state.roots) {
      const rootId = root.root_id;
      if (!root.up || (onlyRoot !== undefined && rootId !== onlyRoot)) {
        continue;
      }
      const now = Date.now();
      const entry = deleted.get(rootId);
      if (!force && entry && (entry.loading || (entry.days === deletedDays && now - entry.asked < DELETED_REUSE_MS))) {
        continue;
      }
      const token = ++deletedToken;
      const days = deletedDays;
      deleted.set(rootId, {
        loading: true,
        days,
        token,
        asked: now,
        list: entry ? entry.list : undefined,
        listDays: entry ? entry.listDays : undefined,
        error: entry ? entry.error : undefined,
      });
      deletedVersion += 1;
      invoke('deleted', { rootId, days })
        .then(
          (list) => {
            const current = deleted.get(rootId);
            if (current && current.token === token) {
              deleted.set(rootId, { loading: false, days, token, asked: Date.now(), list, listDays: days });
              searchTextsOf(list);
            }
          },
          (e) => {
            const current = deleted.get(rootId);
            if (current && current.token === token) {
              current.error = failureText(e);
              current.loading = false;
            }
          },
        )
        .then(() => {
          deletedVersion += 1;
          draw(true);
        });
    }
  }

  // The lower-case texts an entry is searched by, worked out once per list when it arrives.
  const searchTexts = new WeakMap();
  function searchTextsOf(list) {
    let texts = searchTexts.get(list);
    if (!texts) {
      texts = list.items.map((item) => (item.path + '\n' + item.device_name).toLowerCase());
      searchTexts.set(list, texts);
    }
    return texts;
  }

  // The first `shown` matching entries, and how many match in all.
  function matchingItems(list, shown) {
    if (deletedQuery === '') {
      return { count: list.items.length, first: list.items.slice(0, shown) };
    }
    const texts = searchTextsOf(list);
    const first = [];
    let count = 0;
    for (let i = 0; i < texts.length; i++) {
      if (texts[i].includes(deletedQuery)) {
        if (count < shown) {
          first.push(list.items[i]);
        }
        count += 1;
      }
    }
    return { count, first };
  }

  function pickedOf(rootId) {
    const prefix = rootId + '/';
    const ids = [];
    for (const key of picked) {
      if (key.startsWith(prefix)) {
        ids.push(key.slice(prefix.length));
      }
    }
    return ids;
  }

  function deletedCard(root) {
    const entry = deleted.get(root.root_id);
    if (!root.up) {
      return card(rootTitle(root), empty('Its daemon is not running, so what was deleted cannot be listed.'));
    }
    if (!entry || (entry.loading && !entry.list)) {
      return card(
        rootTitle(root),
        empty("Asking its daemon, which reads the server's history for it: the first time can take a minute."),
      );
    }
    if (!entry.list) {
      return card(rootTitle(root), empty('Cannot list it: ' + entry.error));
    }
    return card(rootTitle(root), ...deletedListParts(root.root_id, entry));
  }

  function deletedListParts(rootId, entry) {
    const list = entry.list;
    const matching = matchingItems(list, deletedShown);
    let line = list.items.length + ' deleted in the last ' + entry.listDays + ' days';
    if (deletedQuery !== '') {
      line += ', ' + matching.count + ' matching';
    }
    line += ' · listed at ' + list.at_when;
    if (entry.loading) {
      line += ' · asking again…';
    }
    if (entry.error !== undefined) {
      line += ' · could not list it again: ' + entry.error;
    }
    const parts = [el('div', 'meta', line)];
    if (list.items.length === 0) {
      parts.push(empty('Nothing to restore.'));
    } else if (matching.count === 0) {
      parts.push(empty('Nothing deleted matches.'));
    } else {
      const shown = matching.first;
      const ticked = pickedOf(rootId);
      const restoring = busy.has(rootId + '/undelete');
      parts.push(
        el(
          'div',
          'buttons',
          button(ticked.length ? 'Restore selected (' + ticked.length + ')' : 'Restore selected', () => restore(rootId, ticked), {
            disabled: restoring || ticked.length === 0,
          }),
          button(
            'Select all shown',
            () => {
              for (const item of shown) {
                picked.add(rootId + '/' + item.id);
              }
              draw(false);
            },
            { disabled: restoring },
          ),
          ticked.length
            ? button(
                'Clear selection',
                () => {
                  for (const id of ticked) {
                    picked.delete(rootId + '/' + id);
                  }
                  draw(false);
                },
                { disabled: restoring },
              )
            : null,
        ),
      );
      parts.push(el('table', 'deleted', el('tbody', '', ...shown.map((item) => deletedRow(rootId, item, restoring)))));
      if (matching.count > deletedShown) {
        parts.push(
          el(
            'div',
            'buttons',
            button('Show more (' + (matching.count - deletedShown) + ' not shown)', () => {
              deletedShown += SHOWN_STEP;
              draw(false);
            }),
          ),
        );
      }
    }
    parts.push(
      el(
        'div',
        'note',
        'Restore brings it back on every device as it was when deleted. Nothing is replaced: where its name is taken now, it comes back beside it under another. If an antivirus removed it, it may remove it again once it is back here; tell the antivirus to allow it.',
      ),
    );
    return parts;
  }

  function deletedRow(rootId, item, restoring) {
    const key = rootId + '/' + item.id;
    const name = item.kind === 'dir' ? item.path + '/' : item.path;
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.title = 'Select';
    box.setAttribute('aria-label', 'Select ' + name);
    box.checked = picked.has(key);
    box.addEventListener('change', () => {
      if (box.checked) {
        picked.add(key);
      } else {
        picked.delete(key);
      }
      draw(false);
    });
    let meta = item.size + ' · deleted ' + item.when + ' by ' + item.device_name;
    if (item.folder_gone) {
      meta += ' · its folder is deleted too and comes back with it';
    }
    return el(
      'tr',
      '',
      el('td', 'pick', box),
      el('td', 'entry', el('div', 'name', name), el('div', 'meta', meta)),
      el('td', 'restore', button('Restore', () => restore(rootId, [item.id]), { disabled: restoring })),
    );
  }

  async function restore(rootId, ids) {
    const key = rootId + '/undelete';
    busy.add(key);
    draw(false);
    await call('undelete', { rootId, ids });
    busy.delete(key);
    for (const id of ids) {
      picked.delete(rootId + '/' + id);
    }
    askDeleted(true, rootId);
    draw(false);
  }

  // ---- Settings ----

  function settingsCards() {
    const update = state.update;
    return [updatesCard(update), loginCard(), clockCard()];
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
    for (const root of state.roots) {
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

  function loginCard() {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = Boolean(state.login);
    box.addEventListener('change', () => choose('set_login', { on: box.checked }));
    return card(el('h2', '', 'Start at login'), el('div', 'choices', el('label', 'choice', box, el('span', '', 'Start the tray when I log in'))));
  }

  function clockCard() {
    return card(
      el('h2', '', 'Clock'),
      choices(
        'clock',
        state.clock,
        [
          ['24h', '24-hour', '16:52'],
          ['12h', '12-hour', '4:52 PM'],
        ],
        (clock) => choose('set_clock', { clock }),
      ),
      state.settings_error !== null
        ? el('div', 'todo', state.settings_error + '; the defaults are in use until a choice here writes it anew.')
        : null,
      state.settings_path !== null ? el('div', 'meta', 'Kept in ' + state.settings_path) : null,
    );
  }

  // ---- wiring ----

  function searchChanged() {
    deletedQuery = $('deleted-search').value.trim().toLowerCase();
    deletedShown = SHOWN_STEP;
    draw(true);
  }

  function closeWindow() {
    invoke('close_window', {}).catch((e) => notice(failureText(e)));
  }

  function start() {
    const tabs = [...document.querySelectorAll('#tabs [data-tab]')];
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
      deletedDays = Number($('deleted-days').value);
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
})();
