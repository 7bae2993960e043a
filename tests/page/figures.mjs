// Measures the page in Chromium and prints the figures; run by hand: node tests/page/figures.mjs
// (from the repository root or tests/page). Never part of the test run.
//   - a Recently deleted list of 90,000 entries: its first drawing after the answer arrives
//     (performance.now() inside the page, from the answer to the end of the page's work)
//   - a keystroke in the search field over that list (performance.now() around the input event)
//   - the once-a-second snapshot with nothing changed but the time, on the Recently deleted and the
//     Status tab (Chromium's sampling profiler: the page's own script time inside its tick)
import { serveWeb, launchChromium, PageUnderTest, snapshot, root, activity } from './support.mjs';

const ENTRIES = 90000;
const ROUNDS = 20;

// Each snapshot the host gives differs from the last in `now` alone; the answers are counted.
function timeSnapshots() {
  const host = window.__host;
  const invoke = window.velto.invoke;
  host.snapshots = 0;
  window.velto.invoke = (command, args) => {
    if (command === 'snapshot' && host.snapshot) {
      host.snapshot.now += 1;
      host.snapshots += 1;
    }
    return invoke(command, args);
  };
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(3)} ms, max ${sorted.at(-1).toFixed(3)} ms (${values.length} samples)`;
};

const server = await serveWeb();
const browser = await launchChromium();
try {
  const recent = Array.from({ length: 50 }, (_, i) =>
    activity({
      time: i,
      direction: i % 2 ? 'up' : 'down',
      change: 'changed',
      path: `projects/report-${i}.txt`,
      to: null,
      when: '11:58',
      where: `projects/report-${i}.txt`,
    }),
  );
  const roots = Array.from({ length: 20 }, (_, i) => root('r' + i, { recent, up: i === 0 }));
  const p = await PageUnderTest.open(browser, server.url, snapshot(roots), { clock: false, initScripts: [timeSnapshots] });
  await p.hold('deleted');
  await p.setTab('deleted');

  // The list is made inside the page, so that only the page's own work is timed.
  const first = await p.page.evaluate((count) => {
    const items = [];
    for (let i = 0; i < count; i++) {
      items.push({
        id: 'id' + i,
        seq: i + 1,
        time: 1714560000 + i,
        device_name: i % 3 ? 'laptop' : 'office-desktop',
        path: (i % 2 ? 'Photos/2023/IMG_' : 'projects/velto/docs/chapter-') + i + (i % 2 ? '.jpg' : '.md'),
        kind: i % 50 ? 'file' : 'dir',
        bytes: 1000 + i,
        files: 0,
        folder_gone: i % 7 === 0,
        when: 'yesterday at 10:40',
        size: '1.2 kB',
      });
    }
    const list = { at: 1714564790, at_when: '11:59', head: count, items };
    const host = window.__host;
    const call = host.pending.find((c) => c.command === 'deleted');
    host.pending.splice(host.pending.indexOf(call), 1);
    return new Promise((resolve) => {
      const t0 = performance.now();
      call.settle({ value: list });
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const script = performance.now() - t0;
        document.body.offsetHeight; // layout
        const layout = performance.now() - t0;
        requestAnimationFrame(() => setTimeout(() => resolve({ script, layout, frame: performance.now() - t0, rows: document.querySelectorAll('#content tr').length })));
      };
      channel.port2.postMessage(null);
    });
  }, ENTRIES);
  console.log(`Recently deleted, ${ENTRIES} entries, first drawing (${first.rows} rows):`);
  console.log(`  script ${first.script.toFixed(1)} ms, with layout ${first.layout.toFixed(1)} ms, to the next frame ${first.frame.toFixed(1)} ms (target < 1000 ms)`);

  // Keystrokes: the search grows letter by letter, then shrinks back, then jumps.
  const keys = await p.page.evaluate(async () => {
    const search = document.getElementById('deleted-search');
    search.focus();
    const word = 'img_12';
    const steps = [...word].map((_, i) => word.slice(0, i + 1));
    steps.push(...steps.slice(0, -1).reverse(), '', 'chapter', 'office', 'no such entry');
    const script = [];
    const withLayout = [];
    for (const text of steps) {
      const t0 = performance.now();
      search.value = text;
      search.dispatchEvent(new Event('input', { bubbles: true }));
      script.push(performance.now() - t0);
      document.body.offsetHeight; // layout
      withLayout.push(performance.now() - t0);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    return { script, withLayout };
  });
  console.log(`Search keystroke over ${ENTRIES} entries, redrawn (target < 50 ms):`);
  console.log(`  script: ${stats(keys.script)}`);
  console.log(`  with layout: ${stats(keys.withLayout)}`);

  // The page's script time per tick, from Chromium's sampling profiler (one sample every 50 µs):
  // every sample inside the page's tick function, over the ticks of ROUNDS seconds, divided by the
  // ticks. Host work (the scripted host's copy of the snapshot) is outside tick and not counted.
  const cdp = await p.context.newCDPSession(p.page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
  const tickTimes = async (tab) => {
    await p.setTab(tab);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const first = await p.page.evaluate(() => window.__host.snapshots);
    await cdp.send('Profiler.start');
    await new Promise((resolve) => setTimeout(resolve, ROUNDS * 1000 + 300));
    const { profile } = await cdp.send('Profiler.stop');
    const ticks = (await p.page.evaluate(() => window.__host.snapshots)) - first;
    const byId = new Map(profile.nodes.map((node) => [node.id, node]));
    const inTick = new Set();
    // The page's modules are every script its own server gives.
    const ours = (node) => node.callFrame.url.startsWith(new URL('/', server.url).href);
    const mark = (node, inside) => {
      // The host's invoke, called from tick, is the host's work.
      if (/invoke$/.test(node.callFrame.functionName) && !ours(node)) {
        return;
      }
      const here = inside || (node.callFrame.functionName === 'tick' && ours(node));
      if (here) {
        inTick.add(node.id);
      }
      for (const child of node.children || []) {
        mark(byId.get(child), here);
      }
    };
    mark(profile.nodes[0], false);
    let micros = 0;
    profile.samples.forEach((id, i) => {
      if (inTick.has(id)) {
        micros += profile.timeDeltas[i + 1] ?? profile.timeDeltas[i];
      }
    });
    if (process.env.FIGURES_DETAIL) {
      const self = new Map();
      profile.samples.forEach((id, i) => {
        if (inTick.has(id)) {
          const f = byId.get(id).callFrame;
          const name = f.functionName + ' ' + f.url.split('/').pop() + ':' + f.lineNumber;
          self.set(name, (self.get(name) || 0) + (profile.timeDeltas[i + 1] ?? 0));
        }
      });
      console.log([...self].sort((a, b) => b[1] - a[1]).slice(0, 8));
    }
    return `${(micros / 1000 / ticks).toFixed(3)} ms per tick (${ticks} ticks)`;
  };
  console.log(`Once-a-second snapshot, nothing changed but the time (target < 1 ms):`);
  console.log(`  Recently deleted tab with ${ENTRIES} entries: ${await tickTimes('deleted')}`);
  console.log(`  Status tab, 20 roots with 50 recent changes each: ${await tickTimes('status')}`);
  await p.page.evaluate(() => {
    const host = window.__host;
    host.snapshot = { ...host.snapshot, roots: host.snapshot.roots.slice(0, 3).map((r) => ({ ...r, recent: r.recent.slice(0, 20) })) };
  });
  console.log(`  Status tab, 3 roots with 20 recent changes each: ${await tickTimes('status')}`);
  const errors = await p.errors();
  if (errors.length) {
    console.log('page errors:', errors);
  }
  await p.close();
} finally {
  await browser.close();
  await server.close();
}
