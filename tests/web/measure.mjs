// Measures the page against the native runner, and against floors of the same browser, in one
// run (a report, not a test):
//   time from navigation to the first picture on the canvas (on a first visit, and on a second
//   one, whose files come from the service worker), against the runner's time from start to
//   its first screen dump; and the time until that picture's frame is done (its style, layout
//   and paint on the page's main thread);
//   the floors: an empty page, from navigation to its script, and a page that only puts one
//   640 x 480 picture on a canvas, from navigation to that picture and to its frame done;
//   where the first visit's time goes, from the marks the page sets on the browser's
//   performance timeline (kaldir-…) and its resource timings;
//   time from the page's keydown handler to the changed canvas, against the runner's time for
//   one key (a run of 20,000 keys less a run of none, over 20,000); and, apart, the browser's
//   own delivery of the keydown to the page (from the event's time stamp to the handler), which
//   no page can shorten.
// The page is served cross-origin isolated, so that its clock reads to a few microseconds.
// Usage: node measure.mjs [rounds] [--trace FILE]   (builds are taken from where the tests take
// them; --trace writes a Chromium performance trace of one more first visit to FILE, for
// Chromium's DevTools or Perfetto)
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {launchBrowser, runnerPath, startServer, whenIdle} from './harness.mjs';

const args = process.argv.slice(2);
const traceAt = args.indexOf('--trace');
const traceFile = traceAt >= 0 ? args.splice(traceAt, 2)[1] : null;
const rounds = Number(args[0] ?? 5);
const keysPerRound = 100;

function median(values) {
  const sorted = values.filter((value) => Number.isFinite(value)).sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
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

// The floors. Each sets window.floor.ready when its script has done its work and
// window.floor.shown when the frame after it is done, as the page does for its first picture.
const kWhenShown = `
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { window.floor.shown = performance.now(); };
    channel.port2.postMessage(null);
  });`;
const kFloorPages = {
  '/floor/empty.html': `<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>Empty</title></head><body><script>
  window.floor = {ready: performance.now(), shown: null};${kWhenShown}
</script></body></html>`,
  // The program's picture is 640 x 480 pixels of 16 colours; this one is made by the script.
  '/floor/picture.html': `<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>One picture</title></head><body style="margin:0;background:#000">
<canvas id="screen" width="640" height="480"></canvas><script>
  const context = document.getElementById('screen').getContext('2d');
  const picture = new ImageData(640, 480);
  const pixels = new Uint32Array(picture.data.buffer);
  for (let i = 0; i < pixels.length; ++i) pixels[i] = (i >> 3) & 1 ? 0xffaa0000 : 0xff000000;
  context.putImageData(picture, 0, 0);
  window.floor = {ready: performance.now(), shown: null};${kWhenShown}
</script></body></html>`,
};

// A first visit's steps, in milliseconds from navigation, from the page's marks and the
// resource timings of its files.
const kSteps = [
  ['HTML received', 'html'],
  ['head script: .wasm asked for, compile starts', 'kaldir-head-script'],
  ['glue received (asked for by the head)', 'glue'],
  ['.wasm received', 'wasm'],
  ['page script runs', 'kaldir-page-script'],
  ['page set up (its first layout among it)', 'kaldir-page-set-up'],
  ['glue run', 'kaldir-glue-run'],
  ['.wasm compiled', 'kaldir-compiled'],
  ['program instantiated', 'kaldir-instantiated'],
  ['program called', 'kaldir-started'],
  ['first key wait (first screen drawn)', 'kaldir-first-wait'],
  ['picture on the canvas', 'kaldir-first-picture'],
  ['its frame done', 'kaldir-first-shown'],
];

function readSteps() {
  const at = {};
  const navigation = performance.getEntriesByType('navigation')[0];
  at.html = navigation ? navigation.responseEnd : NaN;
  for (const entry of performance.getEntriesByType('resource')) {
    if (/\.wasm$/.test(entry.name)) at.wasm = entry.responseEnd;
    if (/kaldir-web(-portable)?\.js$/.test(entry.name)) at.glue = entry.responseEnd;
  }
  for (const entry of performance.getEntriesByType('mark')) {
    if (entry.name.startsWith('kaldir-')) at[entry.name] = entry.startTime;
  }
  return at;
}

async function visitFloor(browser, url) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({width: 1400, height: 1100});
    await page.goto(url);
    await page.waitForFunction(() => window.floor && window.floor.shown !== null);
    return await page.evaluate(() => window.floor);
  } finally {
    await context.close();
  }
}

const work = mkdtempSync(join(tmpdir(), 'kaldir-measure-'));
const server = await startServer({isolated: true, extraPages: kFloorPages});
const chromium = await launchBrowser();
try {
  const first = {picture: [], shown: []};
  const steps = [];
  const againPicture = [];
  const keyLatency = [];
  const keyDelivery = [];
  const floors = {empty: [], pictureReady: [], pictureShown: []};
  for (let round = 0; round < rounds; ++round) {
    // The floors, in the same browser and round as the page, each in a fresh context.
    const empty = await visitFloor(chromium.browser, server.url + 'floor/empty.html');
    floors.empty.push(empty.ready);
    const picture = await visitFloor(chromium.browser, server.url + 'floor/picture.html');
    floors.pictureReady.push(picture.ready);
    floors.pictureShown.push(picture.shown);

    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({width: 1400, height: 1100});
    await page.goto(server.url);
    await page.waitForFunction(() => window.kaldir && window.kaldir.state.firstShownAt !== null);
    const visit = await page.evaluate(() => window.kaldir.state);
    first.picture.push(visit.firstPictureAt);
    first.shown.push(visit.firstShownAt);
    steps.push(await page.evaluate(readSteps));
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

  if (traceFile !== null) {
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({width: 1400, height: 1100});
    await page.tracing.start({
      path: traceFile,
      categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'v8.wasm',
                   'disabled-by-default-v8.wasm.detailed', 'disabled-by-default-v8.compile',
                   'blink', 'blink.user_timing', 'loading', 'toplevel'],
    });
    await page.goto(server.url);
    await page.waitForFunction(() => window.kaldir && window.kaldir.state.firstShownAt !== null);
    await page.tracing.stop();
    await context.close();
  }

  const nativeStart = [];
  const nativeKey = [];
  // Enough keys that the run's own start, taken off, leaves the keys' time to within a few
  // per cent on a busy machine.
  const nativeKeys = 20000;
  for (let round = 0; round < rounds; ++round) {
    const none = runnerMilliseconds(0, work);
    const many = runnerMilliseconds(nativeKeys, work);
    nativeStart.push(none);
    nativeKey.push((many - none) / nativeKeys);
  }

  const native = {start: median(nativeStart), key: median(nativeKey)};
  const ms = (value) => `${value.toFixed(3).padStart(9)} ms`;
  const ratio = (value, base) => `${(value / base).toFixed(1).padStart(7)} x`;
  const row = (what, web, runner) =>
      `${what.padEnd(44)} ${ms(web)} ${ms(runner)} ${ratio(web, runner)}`;
  console.log(`${''.padEnd(44)} ${'page'.padStart(12)} ${'runner'.padStart(12)} ` +
              `${'ratio'.padStart(9)}`);
  console.log(row('navigation to first picture, first visit', median(first.picture),
                  native.start));
  console.log(row('  and to its frame done', median(first.shown), native.start));
  console.log(row('  the same picture, on a second visit', median(againPicture), native.start));
  console.log(row('one key (Right) to changed screen', median(keyLatency), native.key));
  console.log(`(the browser's delivery of a keydown to the page, not counted above: ` +
              `${median(keyDelivery).toFixed(3)} ms)`);

  const emptyFloor = median(floors.empty);
  const pictureFloor = median(floors.pictureReady);
  console.log(`\nFloors, the same browser in the same run (fresh contexts, as the first visits):`);
  console.log(row('  empty page: navigation to its script', emptyFloor, native.start));
  console.log(row('  one 640 x 480 picture put on a canvas', pictureFloor, native.start));
  console.log(row('    and to its frame done', median(floors.pictureShown), native.start));
  const firstPicture = median(first.picture);
  console.log(`  of the first visit's ${firstPicture.toFixed(1)} ms to its picture, ` +
              `${pictureFloor.toFixed(1)} ms are the floor of a page that shows one picture ` +
              `and ${(firstPicture - pictureFloor).toFixed(1)} ms the page's own ` +
              `(${(100 * (firstPicture - pictureFloor) / firstPicture).toFixed(0)} %)`);

  console.log(`\nWhere a first visit's time goes (medians, ms from navigation; step: the time ` +
              `since the step before):`);
  let before = 0;
  for (const [what, key] of kSteps) {
    const at = median(steps.map((step) => step[key]));
    console.log(`  ${what.padEnd(46)} ${at.toFixed(1).padStart(7)} ` +
                `${(at - before).toFixed(1).padStart(7)}`);
    if (Number.isFinite(at)) before = at;
  }
  console.log(`\n(medians of ${rounds} page loads with ${keysPerRound} keys each, ` +
              `and ${rounds} runner runs of 0 and ${nativeKeys} keys)`);
  if (traceFile !== null) console.log(`(a trace of one more first visit: ${traceFile})`);
} finally {
  await chromium.close();
  await server.close();
  rmSync(work, {recursive: true, force: true});
}
