// The KALDIR page in headless Chromium: the canvas against the native runner's screens, drive C:
// in the browser's storage, Open file…, the end of the program and Start again.
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  canvasIndices, launchBrowser, openPage, pressKeys, runnerScreen, screenDifference,
  startServer, whenIdle,
} from './harness.mjs';

let server;
let chromium;

before(async () => {
  server = await startServer();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

async function expectSameScreen(page, words, files = {}) {
  const expected = (await runnerScreen(words, files)).screen;
  const actual = await canvasIndices(page);
  assert.equal(screenDifference(actual, expected), '');
}

// Erases the name the prompt offers (at most 50 characters) before typing another.
const kClearPrompt = Array(50).fill('Backspace');

describe('the canvas shows what the runner dumps for the same keys', () => {
  const cases = [
    {name: 'start-up', keys: []},
    {name: 'moves', keys: ['Down', 'Down', 'Right', 'Right', 'Right', 'Up', 'Left', 'Down']},
    {name: 'moves that wrap', keys: ['Left', 'Up', 'Up']},
    {
      name: 'glyph editor with toggles and Tab',
      keys: ['Right', 'key:e', 'Space', 'Right', 'Down', 'Space', 'Tab', 'Space', 'Right',
             'Space', 'Down'],
    },
    {name: 'an edit accepted', keys: ['key:e', 'Space', 'Right', 'Space', 'Enter']},
    {name: 'an edit discarded', keys: ['key:E', 'Space', 'Esc']},
    {name: 'copy and recall', keys: ['Right', 'key:e', 'Space', 'Enter', 'key:c', 'Right',
                                     'Right', 'key:r']},
    {name: 'browse mode off', keys: ['key:b', 'Right', 'Right']},
    {name: 'the full-font view', keys: ['key:e', 'Space', 'Enter', 'key:v']},
    {name: 'back from the full-font view', keys: ['key:v', 'Space']},
    {name: 'the file prompt with national letters', keys: ['key:s', 'text:blå', 'key:ø']},
    {name: 'a save under a national name', keys: ['key:s', 'text:blåø', 'Enter']},
    {name: 'a failed load', keys: ['key:l', ...kClearPrompt, 'text:nowhere', 'Enter']},
    {name: 'keys the program ignores', keys: ['F1', 'F10', 'Home', 'PgDn', 'Del', 'key:x']},
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const {page, context} = await openPage(chromium.browser, server.url);
      try {
        await pressKeys(page, c.keys);
        await expectSameScreen(page, c.keys);
      } finally {
        await context.close();
      }
    });
  }
});

// A font of distinct glyphs, as a file on the user's disk would be.
function patternFont() {
  const bytes = Buffer.alloc(16384);
  for (let i = 0; i < bytes.length; ++i) bytes[i] = (i * 37 + (i >> 7)) & 0xff;
  return bytes;
}

describe('drive C: and the page', () => {
  test('a saved font is in the browser\'s storage after a reload and loads back byte for byte',
       async () => {
    const edit = ['key:e', 'Space', 'Right', 'Space', 'Tab', 'Space', 'Down', 'Space', 'Enter'];
    const save = ['key:s', 'text:keep', 'Enter'];
    const reference = await runnerScreen([...edit, ...save]);
    const saved = reference.driveFiles['KEEP.FNT'];
    assert.equal(saved.length, 16384);

    const {page, context} = await openPage(chromium.browser, server.url);
    try {
      await pressKeys(page, [...edit, ...save]);
      assert.deepEqual(Buffer.from(await page.evaluate(() => window.kaldir.readDriveFile('KEEP.FNT'))),
                       saved);
      await page.reload();
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
      await whenIdle(page);
      assert.deepEqual(await page.evaluate(() => window.kaldir.driveFiles()), ['KEEP.FNT']);

      const load = ['key:l', ...kClearPrompt, 'text:keep', 'Enter'];
      await pressKeys(page, load);
      await expectSameScreen(page, load, {'KEEP.FNT': saved});
      await pressKeys(page, ['key:s', ...kClearPrompt, 'text:back', 'Enter']);
      const back = Buffer.from(await page.evaluate(() => window.kaldir.readDriveFile('BACK.FNT')));
      assert.deepEqual(back, saved);
    } finally {
      await context.close();
    }
  });

  test('Open file… copies a font onto drive C: under the prompt\'s name, ready for L', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kaldir-upload-'));
    const font = patternFont();
    const upload = join(folder, 'smål.fnt');
    writeFileSync(upload, font);
    const {page, context} = await openPage(chromium.browser, server.url);
    try {
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-file')]);
      await chooser.accept([upload]);
      await page.waitForFunction(() => window.kaldir.driveFiles().includes('SMÅL.FNT'));
      assert.deepEqual(Buffer.from(await page.evaluate(() => window.kaldir.readDriveFile('SMÅL.FNT'))),
                       font);
      assert.match(await page.$eval('#note', (note) => note.textContent), /C:\\SMÅL\.FNT/);

      const load = ['key:l', ...kClearPrompt, 'text:smål', 'Enter', 'Right', 'Right'];
      await pressKeys(page, load);
      const withFont = (await runnerScreen(load, {'SMÅL.FNT': font})).screen;
      const withoutFont = (await runnerScreen(load)).screen;
      assert.notEqual(screenDifference(withFont, withoutFont), '', 'the load shows the glyphs');
      assert.equal(screenDifference(await canvasIndices(page), withFont), '');
    } finally {
      await context.close();
      rmSync(folder, {recursive: true, force: true});
    }
  });

  test('Esc shows the farewell, and Start again runs the program afresh with the files kept',
       async () => {
    const {page, context} = await openPage(chromium.browser, server.url);
    try {
      await pressKeys(page, ['key:s', 'text:stay', 'Enter', 'Right', 'Esc']);
      await page.waitForFunction(() => !window.kaldir.state.running);
      assert.equal(await page.evaluate(() => window.kaldir.state.exitCode), 0);
      assert.equal(await page.$eval('#console', (text) => text.textContent),
                   '\nKALDIR ■ Another Orbalon utility\n\n');
      assert.equal(await page.$eval('#ended', (ended) => ended.hidden), false);
      // In text mode the canvas keeps the last picture.
      await expectSameScreen(page, ['key:s', 'text:stay', 'Enter', 'Right']);

      await page.click('#start-again');
      await page.waitForFunction(() => window.kaldir.state.runs === 2 &&
                                       window.kaldir.state.running && window.kaldir.state.waiting);
      await whenIdle(page);
      assert.equal(await page.$eval('#console', (text) => text.textContent), '');
      assert.equal(await page.$eval('#ended', (ended) => ended.hidden), true);
      assert.deepEqual(await page.evaluate(() => window.kaldir.driveFiles()), ['STAY.FNT']);
      await pressKeys(page, ['Down']);
      await expectSameScreen(page, ['Down']);
    } finally {
      await context.close();
    }
  });

  test('the page keeps the program\'s keys from the browser and leaves it its shortcuts',
       async () => {
    const {page, context} = await openPage(chromium.browser, server.url);
    try {
      assert.equal(await page.title(), 'KALDIR');
      assert.deepEqual(await page.$eval('#screen', (c) => [c.width, c.height]), [640, 480]);
      await pressKeys(page, ['Tab', 'Tab']);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      const prevented = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const cases = [
          ['Backspace', {}], ['Tab', {}], ['ArrowDown', {}], ['F1', {}], ['F10', {}], [' ', {}],
          ['r', {ctrlKey: true}], ['F12', {}], ['F11', {}], ['ArrowLeft', {altKey: true}],
          ['Shift', {shiftKey: true}],
        ];
        return cases.map(([key, modifiers]) => {
          const event = new KeyboardEvent('keydown', {key, cancelable: true, ...modifiers});
          canvas.dispatchEvent(event);
          return [key, event.defaultPrevented];
        });
      });
      assert.deepEqual(prevented, [
        ['Backspace', true], ['Tab', true], ['ArrowDown', true], ['F1', true], ['F10', true],
        [' ', true], ['r', false], ['F12', false], ['F11', false], ['ArrowLeft', false],
        ['Shift', false],
      ]);
    } finally {
      await context.close();
    }
  });

  test('the page asks for nothing beyond its own files', async () => {
    const asked = [];
    const context = await chromium.browser.createBrowserContext();
    try {
      const page = await context.newPage();
      page.on('request', (request) => asked.push(request.url()));
      await page.goto(server.url);
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
      await pressKeys(page, ['key:s', 'text:x', 'Enter', 'key:v']);
      const own = ['', 'kaldir-page.css', 'kaldir-page.js', 'kaldir-web.js', 'kaldir-web.wasm'];
      assert.deepEqual([...new Set(asked)].sort(), own.map((name) => server.url + name).sort());
    } finally {
      await context.close();
    }
  });
});

test('a second page on the same storage warns that the two overwrite each other', async () => {
  const context = await chromium.browser.createBrowserContext();
  try {
    const first = await openPage(chromium.browser, server.url, context);
    const second = await openPage(chromium.browser, server.url, context);
    assert.equal(await first.page.$eval('#note', (note) => note.textContent), '');
    assert.match(await second.page.$eval('#note', (note) => note.textContent), /another tab/);
  } finally {
    await context.close();
  }
});
