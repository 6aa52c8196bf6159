// What the browser tests share: a static server for build/web, headless Chromium, the native
// runner for reference screens, and one way to write key sequences for both.
import {execFile} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

const root = resolve(fileURLToPath(import.meta.url), '../../..');
export const pageFolder = process.env.KALDIR_WEB_DIR ?? join(root, 'build/web');
export const runnerPath =
    process.env.KALDIR_SCRIPT ?? join(root, 'build/plain/src/main/kaldir-script');

export const kFramePixels = 640 * 480;

// The standard VGA palette of the 16-colour modes, which the program never changes.
const kVgaPalette = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// Serves the built page, as any static host would; `requests` lists every path asked for.
// `isolated` adds the headers of a cross-origin isolated page, under which the browser's
// clock reads to a few microseconds instead of a tenth of a millisecond (for measurements).
// `extraPages` maps further paths (such as '/floor/empty.html') to HTML served beside the
// page's files.
export async function startServer({isolated = false, extraPages = {}} = {}) {
  const requests = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    requests.push(path);
    const file = normalize(join(pageFolder, path === '/' ? 'index.html' : path));
    let body = null;
    if (Object.hasOwn(extraPages, path)) {
      body = Buffer.from(extraPages[path]);
    } else if (file.startsWith(pageFolder + sep)) {
      try {
        body = readFileSync(file);
      } catch {
        body = null;
      }
    }
    if (body === null) {
      response.writeHead(404);
      response.end();
      return;
    }
    const headers = {'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream'};
    if (isolated) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    response.writeHead(200, headers);
    response.end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((done) => server.close(done)),
  };
}

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'kaldir-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-dev-shm-usage',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args,
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

// Opens the page in a context of its own (its own storage) and waits for the first picture.
export async function openPage(browser, url, context = null) {
  const ownContext = context ?? (await browser.createBrowserContext());
  const page = await ownContext.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.setViewport({width: 1400, height: 1100});
  await page.goto(url);
  await page.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
  await whenIdle(page);
  return {page, context: ownContext};
}

export function whenIdle(page) {
  return page.evaluate(() => window.kaldir.whenIdle());
}

// Key sequences are written once, in the runner's script words; the browser gets the same
// keys as keydown events.
const kBrowserKeys = {
  Esc: 'Escape', Enter: 'Enter', Tab: 'Tab', Space: ' ', Backspace: 'Backspace',
  Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
  Home: 'Home', End: 'End', PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert', Del: 'Delete',
};
for (let n = 1; n <= 10; ++n) kBrowserKeys[`F${n}`] = `F${n}`;
// The control codes of undo and redo, as the keys that give them.
kBrowserKeys['code:26'] = 'Control+z';
kBrowserKeys['code:25'] = 'Control+y';

function browserKeysOf(words) {
  const keys = [];
  for (const word of words) {
    if (word in kBrowserKeys) {
      keys.push(kBrowserKeys[word]);
    } else if (word.startsWith('key:')) {
      keys.push(word.slice(4));
    } else if (word.startsWith('text:')) {
      keys.push(...Array.from(word.slice(5)));
    } else {
      throw new Error(`no browser key for script word ${word}`);
    }
  }
  return keys;
}

// Presses the keys on the page's canvas. Keys a US keyboard lacks (national letters) are sent
// as the keydown a keyboard with them would give.
export async function pressKeys(page, words) {
  await page.focus('#screen');
  const session = await page.createCDPSession();
  for (const key of browserKeysOf(words)) {
    if (key.length === 1 && key.charCodeAt(0) > 0x7e) {
      await session.send('Input.dispatchKeyEvent', {type: 'keyDown', key, text: key});
      await session.send('Input.dispatchKeyEvent', {type: 'keyUp', key});
    } else if (key.startsWith('Control+')) {
      await page.keyboard.down('Control');
      await page.keyboard.press(key.slice(8));
      await page.keyboard.up('Control');
    } else {
      await page.keyboard.press(key);
    }
  }
  await session.detach();
  await whenIdle(page);
}

// The canvas as palette indices, one byte a pixel; a colour outside the palette fails.
export async function canvasIndices(page) {
  const rgba = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const parts = [];
    for (let i = 0; i < data.length; i += 32768) {
      parts.push(String.fromCharCode.apply(null, data.subarray(i, i + 32768)));
    }
    return btoa(parts.join(''));
  });
  const bytes = Buffer.from(rgba, 'base64');
  const indices = Buffer.alloc(kFramePixels);
  for (let i = 0; i < kFramePixels; ++i) {
    const colour = (bytes[4 * i] << 16) | (bytes[4 * i + 1] << 8) | bytes[4 * i + 2];
    const index = kVgaPalette.indexOf(colour);
    if (index < 0 || bytes[4 * i + 3] !== 255) {
      throw new Error(`canvas pixel ${i % 640},${Math.floor(i / 640)} has colour ` +
                      `#${colour.toString(16).padStart(6, '0')}, not one of the palette`);
    }
    indices[i] = index;
  }
  return indices;
}

// Runs the native runner on a fresh drive C: laid out as the page's (the program in C:\),
// with the keys and then a dump of the screen; `files` go onto the drive first. Gives the
// dump and the drive's files afterwards.
export async function runnerScreen(words, files = {}) {
  const drive = mkdtempSync(join(tmpdir(), 'kaldir-drive-'));
  const work = mkdtempSync(join(tmpdir(), 'kaldir-run-'));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(drive, name), bytes);
    const script = join(work, 'keys.txt');
    const dump = join(work, 'screen.dump');
    writeFileSync(script, [...words, `dump:${dump}`].join('\n') + '\n');
    await new Promise((done, fail) => {
      execFile(runnerPath, ['--drive', `C=${drive}`, '--program', 'C:\\KALDIR.EXE', '--cwd', 'C:\\',
                            script], (error) => {
        // The script ends while the program waits for a key: exit code 3, as expected.
        if (error && error.code !== 3) fail(error);
        else done();
      });
    });
    const driveFiles = {};
    for (const name of readdirSync(drive)) driveFiles[name] = readFileSync(join(drive, name));
    return {screen: readFileSync(dump), driveFiles};
  } finally {
    rmSync(work, {recursive: true, force: true});
    rmSync(drive, {recursive: true, force: true});
  }
}

// Where two screens differ, for a failure message; empty when they are the same.
export function screenDifference(actual, expected) {
  let count = 0;
  let first = -1;
  for (let i = 0; i < kFramePixels; ++i) {
    if (actual[i] !== expected[i]) {
      if (first < 0) first = i;
      ++count;
    }
  }
  if (count === 0) return '';
  return `${count} pixels differ, the first at ${first % 640},${Math.floor(first / 640)} ` +
         `(canvas ${actual[first]}, runner ${expected[first]})`;
}
