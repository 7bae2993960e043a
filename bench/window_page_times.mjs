// The real window's times, driven over its DevTools port (run by bench/window_memory_figures.sh):
//   - the page's first drawing of the tray's snapshot, from the page's navigation;
//   - a tab switch: a click on each tab in turn, to the next frame drawn;
//   - a keystroke in the Recently deleted search over 90,000 entries, to the next frame drawn. The
//     entries are put in the page's state in place of the tray's answer for one root, so that the
//     list is the same whatever the demo holds.
// usage: node bench/window_page_times.mjs PORT
import { connect, until } from '../tests/page/devtools.mjs';

const ENTRIES = 90000;
const port = process.argv[2];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `median ${median(values).toFixed(1)} ms (${Math.min(...values).toFixed(1)}-${Math.max(...values).toFixed(1)}, ${values.length} times)`;

const page = await connect(port);
try {
  const first = await until(page, `performance.getEntriesByName('first-drawing')[0]?.startTime ?? null`,
    (value) => value !== null, 300);
  console.log(`first drawing of the snapshot: ${first === null ? 'not marked' : `${first.toFixed(0)} ms after the page began loading`}`);

  // Every tab three times round, each click to the frame that shows it.
  const switches = await page.evaluate(`(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const tabs = [...document.querySelectorAll('#tabs [data-tab]')];
    const times = [];
    for (let round = 0; round < 3; ++round) {
      for (const tab of tabs) {
        const start = performance.now();
        tab.click();
        await frame();
        times.push(performance.now() - start);
      }
    }
    tabs[0].click();
    return times;
  })()`);
  console.log(`tab switch, to the next frame: ${range(switches)}`);

  const keys = await page.evaluate(`(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const items = [];
    for (let i = 0; i < ${ENTRIES}; i++) {
      items.push({
        id: 'id' + i, seq: i + 1, time: 1714560000 + i, device_name: i % 3 ? 'laptop' : 'office-desktop',
        path: (i % 2 ? 'Photos/2023/IMG_' : 'projects/velto/docs/chapter-') + i + (i % 2 ? '.jpg' : '.md'),
        kind: i % 50 ? 'file' : 'dir', bytes: 1000 + i, files: 0, folder_gone: i % 7 === 0,
        when: 'yesterday at 10:40', size: '1.2 kB',
      });
    }
    const list = { at: 1714564790, at_when: '11:59', head: ${ENTRIES}, items };
    // The page's own modules (the same instances it runs): the list goes in as the first answering
    // root's answer once the tray's own answer is in, and the tab is drawn again.
    const state = await import('./state.js');
    const { redraw } = await import('./redraw.js');
    document.querySelector('#tabs [data-tab="deleted"]').click();
    const rootId = state.page.snapshot.roots.find((root) => root.up).root_id;
    for (let i = 0; i < 300 && (state.deleted.get(rootId)?.loading ?? true); ++i) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const days = state.page.deletedDays;
    state.deleted.set(rootId, { loading: false, days, token: -1, asked: Date.now(), list, listDays: days });
    state.page.deletedVersion += 1;
    redraw(true);
    await frame();
    const search = document.getElementById('deleted-search');
    search.focus();
    const word = 'img_12';
    const steps = [...word].map((_, i) => word.slice(0, i + 1));
    steps.push(...steps.slice(0, -1).reverse(), '', 'chapter', 'office', 'no such entry');
    const times = [];
    for (const text of steps) {
      const start = performance.now();
      search.value = text;
      search.dispatchEvent(new Event('input', { bubbles: true }));
      await frame();
      times.push(performance.now() - start);
    }
    return times;
  })()`);
  console.log(`keystroke in the Recently deleted search over ${ENTRIES} entries, to the next frame: ${range(keys)}`);
} finally {
  page.close();
}
