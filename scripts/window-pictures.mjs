// Saves a PNG of every tab of the real window, in the light and the dark appearance, over the web
// view's DevTools port; scripts/window-pictures.sh starts the tray and runs it.
// usage: node scripts/window-pictures.mjs PORT OUT_DIR [TAB...]   (default: every tab, both appearances;
// naming tabs takes them in the light appearance alone)
import fs from 'node:fs';
import path from 'node:path';

import { click, connect, sleep, until } from '../tests/page/devtools.mjs';

const [port, out, ...chosen] = process.argv.slice(2);
const tabs = chosen.length > 0 ? chosen : ['status', 'recent', 'problems', 'conflicts', 'deleted', 'settings'];
const schemes = chosen.length > 0 ? ['light'] : ['light', 'dark'];
// Texts a tab shows while its daemons' answers are still on the way.
const asking = ['Asking its daemon…', "Asking its daemon, which reads the server's history for it"];

function fail(text) {
  console.error('window-pictures: ' + text);
  process.exit(1);
}

const page = await connect(port);
try {
  // Every root whose daemon runs has answered once the count of answering roots holds for 2 s.
  let last = -1;
  let steady = 0;
  for (let tries = 0; tries < 60 && steady < 4; ++tries) {
    const snapshot = await page.evaluate(`velto.invoke('snapshot', {})`);
    const up = snapshot?.roots ? snapshot.roots.filter((root) => root.up).length : -1;
    steady = up > 0 && up === last ? steady + 1 : 0;
    last = up;
    await sleep(500);
  }
  if (steady < 4) {
    fail('the roots never settled in the window');
  }

  for (const scheme of schemes) {
    await page.command('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: scheme }] });
    const dark = await page.evaluate(`matchMedia('(prefers-color-scheme: dark)').matches`);
    if (dark !== (scheme === 'dark')) {
      fail(`the page does not see the ${scheme} appearance`);
    }
    for (const tab of tabs) {
      const refused = await click(page, `document.querySelector('#tabs [data-tab="${tab}"]')`);
      if (refused !== null) {
        fail(`cannot press the ${tab} tab: ${refused}`);
      }
      const ready = await until(
        page,
        `document.querySelector('[data-tab][aria-selected="true"]')?.dataset.tab === ${JSON.stringify(tab)} &&
         !${JSON.stringify(asking)}.some((text) => document.getElementById('content').textContent.includes(text))`,
        (value) => value === true,
        300,
      );
      if (!ready) {
        fail(`the ${tab} tab never finished drawing`);
      }
      // Away from any button the click left hovered, at the top, after a frame or two.
      await page.command('Input.dispatchMouseEvent', { type: 'mouseMoved', x: 1, y: 1 });
      await page.evaluate(`window.scrollTo(0, 0)`);
      await sleep(400);
      // The whole page at the window's width: taller than the window when its content is, so nothing
      // is left out (the width with the scroll bar's room, which the page takes once it needs none).
      const metrics = await page.command('Page.getLayoutMetrics');
      const width = await page.evaluate('window.innerWidth');
      const height = Math.min(Math.max(metrics.cssContentSize.height, metrics.cssLayoutViewport.clientHeight), 4000);
      const shot = await page.command('Page.captureScreenshot', {
        format: 'png',
        captureBeyondViewport: true,
        clip: { x: 0, y: 0, width, height, scale: 1 },
      });
      const file = path.join(out, `${tab}-${scheme}.png`);
      fs.writeFileSync(file, Buffer.from(shot.data, 'base64'));
      console.log(file);
    }
  }
  await page.command('Emulation.setEmulatedMedia', { features: [] });
} finally {
  page.close();
}
