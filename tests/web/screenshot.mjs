// Takes the README's picture of the page in headless Chromium: node screenshot.mjs OUT.png
// A font made from Debian's code page 865 console fonts (console-data) is brought onto drive C:
// with Open file… and loaded with L; the editor then shows Å in its grids, and the preview
// below the screen shows its sample text in both fonts. The whole page, help included.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';

import {launchBrowser, openPage, pressKeys, runnerPath, startServer} from './harness.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node screenshot.mjs OUT.png');
  process.exit(2);
}
const converter = process.env.KALDIR_FONT ?? join(dirname(runnerPath), 'kaldir-font');
const work = mkdtempSync(join(tmpdir(), 'kaldir-screenshot-'));
const font = join(work, 'pagewire.fnt');
execFileSync(converter, ['new', font]);
execFileSync(converter, ['import', font, '--from', '/usr/share/consolefonts/cp865-8x16.psf.gz']);
execFileSync(converter, ['import', font, '--from', '/usr/share/consolefonts/cp865-8x8.psf.gz',
                         '--font', 'header']);

const server = await startServer();
const chromium = await launchBrowser();
try {
  const {page} = await openPage(chromium.browser, server.url);
  await page.setViewport({width: 1300, height: 1080});
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-file')]);
  await chooser.accept([font]);
  await page.waitForFunction(() => window.kaldir.driveFiles().includes('PAGEWIRE.FNT'));
  await pressKeys(page, ['key:l', ...Array(20).fill('Backspace'), 'text:pagewire', 'Enter']);
  // Å is 0x8F: row 4, column 15 of the table.
  await pressKeys(page, [...Array(4).fill('Down'), ...Array(15).fill('Right')]);
  await page.evaluate(() => new Promise((done) =>
    requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.focus('#screen');
  await page.screenshot({path: out, fullPage: true});
} finally {
  await chromium.close();
  await server.close();
  rmSync(work, {recursive: true, force: true});
}
