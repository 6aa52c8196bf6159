// Measures the page against the native runner (a report, not a test):
//   time from navigation to the first picture on the canvas (on a first visit, and on a second
//   one, whose files come from the service worker), against the runner's time from start to
//   its first screen dump;
//   time from the page's keydown handler to the changed canvas, against the runner's time for
//   one key; and, apart, the browser's own delivery of the keydown to the page (from the
//   event's time stamp to the handler), which no page can shorten.
// The page is served cross-origin isolated, so that its clock reads to a few microseconds.
// Usage: node measure.mjs [rounds]   (builds are taken from where the tests take them)
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {launchBrowser, runnerPath, startServer, whenIdle} from './harness.mjs';

const rounds = Number(process.argv[2] ?? 5);
const keysPerRound = 100;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Milliseconds the runner takes for a script of `keys` Right presses and one screen dump.
function runnerMilliseconds(keys, work) {
  const drive = mkdtempSync(join(work, 'drive-'));
  const script = join(work, `keys-${keys}.txt`);
  writeFileSync(script, 'Right\n'.repeat(keys) + `dump:${join(work, 'screen.dump')}\n`);
  const start = process.hrtime.bigint();
  try {
    execFileSync(runnerPath, ['--drive', `C=${drive}`, '--program', 'C:\\KALDIR.EXE', script],
                 {stdio: 'ignore'});
  } catch (error) {
    if (error.status !== 3) throw error;  // the script ends while the program waits: expected
  }
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const work = mkdtempSync(join(tmpdir(), 'kaldir-measure-'));
const server = await startServer({isolated: true});
const chromium = await launchBrowser();
try {
  const firstPicture = [];
  const againPicture = [];
  const keyLatency = [];
  const keyDelivery = [];
  for (let round = 0; round < rounds; ++round) {
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({width: 1400, height: 1100});
    await page.goto(server.url);
    await page.waitForFunction(() => window.kaldir && window.kaldir.state.firstPictureAt !== null);
    firstPicture.push(await page.evaluate(() => window.kaldir.state.firstPictureAt));
    await whenIdle(page);
    await page.focus('#screen');
    for (let key = 0; key < keysPerRound; ++key) {
      await page.keyboard.press('ArrowRight');
      await whenIdle(page);
    }
    const {keyLatencies, keyDeliveries} = await page.evaluate(() => window.kaldir.state);
    keyLatency.push(...keyLatencies);
    keyDelivery.push(...keyDeliveries);
    // A second visit: the page's files from its service worker and the browser's caches.
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker?.getRegistration();
      if (registration) await navigator.serviceWorker.ready;
    });
    await page.reload();
    await page.waitForFunction(() => window.kaldir && window.kaldir.state.firstPictureAt !== null);
    againPicture.push(await page.evaluate(() => window.kaldir.state.firstPictureAt));
    await context.close();
  }

  const nativeStart = [];
  const nativeKey = [];
  const nativeKeys = 1000;
  for (let round = 0; round < rounds; ++round) {
    const none = runnerMilliseconds(0, work);
    const many = runnerMilliseconds(nativeKeys, work);
    nativeStart.push(none);
    nativeKey.push((many - none) / nativeKeys);
  }

  const page = {start: median(firstPicture), again: median(againPicture), key: median(keyLatency)};
  const native = {start: median(nativeStart), key: median(nativeKey)};
  const row = (what, web, runner) =>
      `${what.padEnd(34)} ${web.toFixed(3).padStart(9)} ms ${runner.toFixed(3).padStart(9)} ms ` +
      `${(web / runner).toFixed(1).padStart(7)} x`;
  console.log(`${''.padEnd(34)} ${'page'.padStart(12)} ${'runner'.padStart(12)} ${'ratio'.padStart(9)}`);
  console.log(row('start to first picture', page.start, native.start));
  console.log(row('  the same, on a second visit', page.again, native.start));
  console.log(row('one key (Right) to changed screen', page.key, native.key));
  console.log(`(the browser's delivery of a keydown to the page, not counted above: ` +
              `${median(keyDelivery).toFixed(3)} ms)`);
  console.log(`(medians of ${rounds} page loads with ${keysPerRound} keys each, ` +
              `and ${rounds} runner runs of 0 and ${nativeKeys} keys)`);
} finally {
  await chromium.close();
  await server.close();
  rmSync(work, {recursive: true, force: true});
}
