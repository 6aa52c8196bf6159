// Takes the README's picture of the page in headless Chromium: node screenshot.mjs OUT.png
// The editor with a glyph being drawn, after a save, with the list of drive C:'s files open.
import {launchBrowser, openPage, pressKeys, startServer} from './harness.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node screenshot.mjs OUT.png');
  process.exit(2);
}
const server = await startServer();
const chromium = await launchBrowser();
try {
  const {page} = await openPage(chromium.browser, server.url);
  await page.setViewport({width: 1300, height: 1040});
  await pressKeys(page, ['Down', 'Down', 'Right', 'key:s', 'text:pagewire', 'Enter']);
  await pressKeys(page, ['key:e', 'Right', 'Right', 'Right', 'Right', 'Space', 'Right', 'Space',
                         'Down', 'Left', 'Left', 'Space', 'Right', 'Right', 'Right', 'Space']);
  await page.click('#download');
  await page.focus('#screen');
  await page.screenshot({path: out});
} finally {
  await chromium.close();
  await server.close();
}
