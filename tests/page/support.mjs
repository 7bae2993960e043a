// Shared pieces of the page tests: the page's files served from 127.0.0.1, Debian's Chromium, a
// scripted host standing in for the window's bridge, and snapshots to feed it, made from the one the
// tray's snapshot test writes.
import { before, after } from 'node:test';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
export const webDir = path.resolve(here, '../../web');
// Where the build writes the page's modules that are not kept in web/ (cmake/Tabs.cmake: tabs.js):
// CTest names it; by hand, the usual build folder's.
export const generatedDir = process.env.VELTO_PAGE_GENERATED_DIR || path.resolve(here, '../../build/page');

if (!existsSync(path.join(here, 'node_modules', 'playwright-core'))) {
  throw new Error('tests/page/node_modules is missing: run scripts/setup.sh (it runs npm ci in tests/page)');
}
const { chromium } = await import('playwright-core');

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8' };

// The page's files as web/files.txt lists them, the list the window's scheme is built from, each
// where the window takes it from: web/, or the build's folder for those the build writes.
export const pageFiles = readFileSync(path.join(webDir, 'files.txt'), 'utf8')
  .split('\n')
  .map((line) => line.trim())
  .filter((line) => line !== '' && !line.startsWith('#'));
const pageFilePaths = new Map(
  pageFiles.map((name) => {
    const own = path.join(webDir, name);
    const written = path.join(generatedDir, name);
    if (existsSync(own) === existsSync(written)) {
      throw new Error(
        existsSync(own)
          ? `web/${name} is written by the build: remove it from web/`
          : `${name} is in neither web/ nor ${generatedDir}: configure a build (scripts/build.sh), or set VELTO_PAGE_GENERATED_DIR to its page folder`,
      );
    }
    return [name, existsSync(own) ? own : written];
  }),
);

// TABS of the page's tabs.js, as the page imports it.
export async function pageTabs() {
  const text = readFileSync(pageFilePaths.get('tabs.js'), 'utf8');
  return (await import('data:text/javascript,' + encodeURIComponent(text))).TABS;
}

// Serves the page's files, and nothing else, so that the page's 'self' is this origin.
export async function serveWeb() {
  const server = createServer(async (request, response) => {
    const name = new URL(request.url, 'http://x').pathname.replace(/^\//, '') || 'index.html';
    if (!pageFilePaths.has(name)) {
      response.writeHead(404).end();
      return;
    }
    const body = await readFile(pageFilePaths.get(name));
    response.writeHead(200, { 'content-type': types[path.extname(name)] }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/index.html`, close: () => new Promise((r) => server.close(r)) };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-dev-shm-usage'],
  });
}

// Runs in the page before its scripts: window.velto.invoke answers from window.__host, which the
// test drives. Commands answer at once from `answers` (default null) unless held; a held call waits
// for the test to release it, so late answers and marks under way can be seen.
function scriptedHost() {
  const host = {
    snapshot: null,
    snapshotError: null,
    answers: {},
    held: new Set(),
    calls: [],
    pending: [],
    errors: [],
  };
  window.__host = host;
  window.addEventListener('error', (event) => host.errors.push(String(event.message)));
  document.addEventListener('securitypolicyviolation', (event) => host.errors.push('blocked: ' + event.violatedDirective));
  window.addEventListener('unhandledrejection', (event) => host.errors.push('unhandled: ' + String(event.reason)));
  window.velto = {
    invoke(command, args) {
      host.calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      if (command === 'snapshot' && !host.held.has(command)) {
        return host.snapshotError !== null ? Promise.reject(host.snapshotError) : Promise.resolve(structuredClone(host.snapshot));
      }
      // A held snapshot answers later with what was current when it was asked for.
      const current = command === 'snapshot' ? { value: structuredClone(host.snapshot) } : null;
      return new Promise((resolve, reject) => {
        const settle = (answer) => ('error' in answer ? reject(answer.error) : resolve(answer.value));
        if (host.held.has(command)) {
          host.pending.push({ command, args, settle: current ? (answer) => settle(answer ?? current) : settle });
        } else {
          settle(command in host.answers ? host.answers[command] : { value: null });
        }
      });
    },
  };
}

// One page under a scripted host, with the page's clock under the test's control.
export class PageUnderTest {
  // `clock: false` leaves the page's timers real; `initScripts` run after the host is in place;
  // `catalogues` ({de: {...}}) are served as the page's i18n-LANG.js in place of the build's.
  static async open(browser, url, snapshot, { colorScheme = 'light', clock = true, initScripts = [], catalogues = {} } = {}) {
    const context = await browser.newContext({ colorScheme, viewport: { width: 780, height: 560 } });
    for (const [language, catalogue] of Object.entries(catalogues)) {
      await context.route(`**/i18n-${language}.js`, (route) =>
        route.fulfill({ contentType: 'text/javascript', body: `export default ${JSON.stringify(catalogue)};\n` }),
      );
    }
    const page = await context.newPage();
    if (clock) {
      await page.clock.install({ time: new Date('2024-05-01T12:00:00Z') });
    }
    await page.addInitScript(scriptedHost);
    await page.addInitScript((snap) => {
      window.__host.snapshot = snap;
    }, snapshot);
    for (const script of initScripts) {
      await page.addInitScript(script);
    }
    await page.goto(url);
    const it = new PageUnderTest(page, context);
    if (snapshot) {
      await page.locator('#content > *').first().waitFor();
    }
    return it;
  }

  constructor(page, context) {
    this.page = page;
    this.context = context;
  }

  close() {
    return this.context.close();
  }

  // Sets what the next snapshots say and lets one tick pass.
  async snapshot(snapshot) {
    await this.page.evaluate((snap) => {
      window.__host.snapshot = snap;
    }, snapshot);
    await this.tick();
  }

  async tick(ms = 1000) {
    await this.page.clock.runFor(ms);
    await this.settle();
  }

  // Lets answered promises run their continuations.
  async settle() {
    await this.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }

  async failSnapshots(text) {
    await this.page.evaluate((t) => {
      window.__host.snapshotError = t;
    }, text);
  }

  async answer(command, answer) {
    await this.page.evaluate(([c, a]) => {
      window.__host.answers[c] = a;
    }, [command, answer]);
  }

  async hold(command) {
    await this.page.evaluate((c) => window.__host.held.add(c), command);
  }

  // Settles the oldest held call of a command with {value} or {error} (a held snapshot by default
  // with the snapshot of its time); gives that call's arguments.
  async release(command, answer = command === 'snapshot' ? null : { value: null }) {
    const args = await this.page.evaluate(
      ([c, a]) => {
        const host = window.__host;
        const at = host.pending.findIndex((p) => p.command === c);
        if (at < 0) {
          throw new Error('no held call of ' + c);
        }
        const [call] = host.pending.splice(at, 1);
        call.settle(a);
        return call.args;
      },
      [command, answer],
    );
    await this.settle();
    return args;
  }

  // The arguments of every call of a command so far.
  async calls(command) {
    return this.page.evaluate((c) => window.__host.calls.filter((call) => call.command === c).map((call) => call.args), command);
  }

  async errors() {
    return this.page.evaluate(() => window.__host.errors);
  }

  text(selector) {
    return this.page.locator(selector).innerText();
  }

  // The texts of the cards in the drawing area, one string per card.
  cards() {
    return this.page.locator('#content > .card').allInnerTexts();
  }

  async setTab(name) {
    await this.page.click(`#tabs [data-tab="${name}"]`);
    await this.settle();
  }

  // Marks the drawing area's first node, to tell afterwards whether it was drawn anew.
  async markDrawing() {
    await this.page.evaluate(() => {
      document.querySelector('#content > *').dataset.mark = 'old';
    });
  }

  async redrawn() {
    return this.page.evaluate(() => !document.querySelector('#content > [data-mark="old"]'));
  }
}

// ---- snapshots ----
// Every snapshot is made from the one the tray writes: tests/unit/commands/test_snapshot.cpp writes
// tests/data/snapshot/window.json from a fixed world (its folder written as /home/ann, its clock
// 2024-05-01 12:00 UTC, the page's clock here) and checks it byte for byte. A test varies parts of
// it, and a variation may only give members the tray writes: a member renamed or dropped there fails
// here, where a hand-written snapshot would have gone on passing.

export const goldenFile = path.resolve(here, '../data/snapshot/window.json');
export const golden = JSON.parse(readFileSync(goldenFile, 'utf8'));

function goldenRoot(id) {
  const found = golden.roots.find((r) => r.root_id === id);
  if (!found) {
    throw new Error(`${goldenFile} has no root ${id}`);
  }
  return found;
}
// Up and synced, with nothing listed: the root tests start from.
const syncedRoot = goldenRoot('root-docs');
// Paused by its person, with problems, recent activity and open conflicts listed.
const busyRoot = goldenRoot('root-notes');

// `base` copied with `overrides`, each of which must be a member of `base`.
function vary(what, base, overrides) {
  for (const key of Object.keys(overrides)) {
    if (!Object.hasOwn(base, key)) {
      throw new Error(`${what} has no member \`${key}\` in the tray's snapshot (${goldenFile})`);
    }
  }
  return { ...structuredClone(base), ...overrides };
}

export function update(overrides = {}) {
  return vary('the update view', golden.update, overrides);
}

// An up, synced root named after `id`.
export function root(id, overrides = {}) {
  return vary('a root', syncedRoot, { root_id: id, name: 'Root ' + id, path: '/home/ann/' + id, ...overrides });
}

// The snapshot of `roots`, whose first gives the overall light, with no tab request or notice.
export function snapshot(roots = [root('r1')], overrides = {}) {
  return vary('the snapshot', golden, {
    light: roots.length ? roots[0].light : 'not_running',
    light_word: roots.length ? roots[0].light_word : 'not running',
    tab: [0, ''],
    notice: [0, ''],
    roots,
    ...overrides,
  });
}

// A problem, a row of recent activity, and a conflict listing with its `open` rows, as a root has them.
export function problem(overrides = {}) {
  return vary('a problem', busyRoot.problems[0], overrides);
}

export function activity(overrides = {}) {
  return vary('a row of recent activity', busyRoot.recent[0], overrides);
}

export function listing(open, overrides = {}) {
  return vary('a conflict listing', busyRoot.conflicts, { open, ...overrides });
}

// One open conflict row as the snapshot lists it: a copy beside its original, both on this device.
export function conflict(seq, overrides = {}) {
  return vary('an open conflict', busyRoot.conflicts.open[0], { seq, copy_display: `notes (conflict ${seq}).txt`, ...overrides });
}

// A deleted list as the host gives it, with `count` entries named by `name(i)`.
export function deletedList(count, name = (i) => `docs/file-${i}.txt`, at_when = '11:59') {
  const items = [];
  for (let i = 0; i < count; i++) {
    items.push({
      id: 'd' + i,
      seq: i + 1,
      time: 1714560000 + i,
      device_name: 'laptop',
      path: name(i),
      kind: 'file',
      bytes: 1200,
      files: 0,
      folder_gone: false,
      when: '10:40',
      size: '1.2 kB',
    });
  }
  return { at: 1714564790, at_when, head: 99, items };
}

// For the test file that calls it: one page server and one browser shared by its tests, and the
// function that opens the page on a snapshot under the scripted host.
export function pageOpener() {
  let server;
  let browser;
  before(async () => {
    server = await serveWeb();
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return (snap, options) => PageUnderTest.open(browser, server.url, snap, options);
}

// A root's card by its position, and a button by its exact name within some part of the page.
export const card = (p, i) => p.page.locator('#content > .card').nth(i);
export const buttonIn = (scope, name) => scope.getByRole('button', { name, exact: true });
