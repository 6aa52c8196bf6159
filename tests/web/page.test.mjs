// The KALDIR page in headless Chromium: the canvas against the native runner's screens, drive C:
// in the browser's storage, Open file…, the end of the program and Start again.
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  canvasIndices, launchBrowser, openPage, pageFolder, pressKeys, runnerScreen, screenDifference,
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
    {name: 'an accepted edit undone', keys: ['key:e', 'Space', 'Enter', 'Right', 'code:26']},
    {name: 'undo and redo in the glyph editor',
      keys: ['key:e', 'Space', 'Right', 'Space', 'code:26', 'Down', 'code:25', 'code:26']},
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

test('keys that come while a save is on its way to the browser\'s storage are all taken, in ' +
     'order', async () => {
  const {page, context} = await openPage(chromium.browser, server.url);
  try {
    await pressKeys(page, ['key:s', 'text:q']);
    // Enter saves, and the program waits for its fsync to reach the storage; the keys after it
    // come in the same task, wait in the page's queue and are then taken one after another
    // without the program's stack being unwound between them.
    await page.evaluate(() => {
      const screen = document.getElementById('screen');
      for (const key of ['Enter', 'ArrowRight', 'ArrowRight', 'ArrowDown', 'e', ' ', 'Tab']) {
        screen.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true}));
      }
    });
    await whenIdle(page);
    assert.deepEqual(await page.evaluate(() => window.kaldir.driveFiles()), ['Q.FNT']);
    await expectSameScreen(page, ['key:s', 'text:q', 'Enter', 'Right', 'Right', 'Down', 'key:e',
                                  'Space', 'Tab']);
  } finally {
    await context.close();
  }
});

describe('the two builds of the program', () => {
  test('the WebAssembly SIMD conversion gives the portable one\'s pixels (its tests, under node)',
       async () => {
    const program = join(pageFolder, 'frame_conversion_test.js');
    const {stdout} = await new Promise((done, fail) => {
      execFile(process.execPath, [program], (error, out, err) =>
        (error ? fail(new Error(`${program} failed:\n${out}${err}`)) : done({stdout: out})));
    });
    assert.match(stdout, /\[  PASSED  \] \d+ tests?\./);
    assert.doesNotMatch(stdout, /FAILED/);
  });

  test('a browser without WebAssembly SIMD gets the portable build, with the same screens',
       async () => {
    const context = await chromium.browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.evaluateOnNewDocument(() => {
        WebAssembly.validate = () => false;
      });
      await page.setViewport({width: 1400, height: 1100});
      await page.goto(server.url);
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
      await whenIdle(page);
      assert.equal(await page.evaluate(() => window.kaldir.state.build), 'kaldir-web-portable');
      const keys = ['Down', 'Right', 'key:e', 'Space', 'Tab', 'Space', 'Enter', 'key:v'];
      await pressKeys(page, keys);
      await expectSameScreen(page, keys);
    } finally {
      await context.close();
    }
  });

  test('a browser with it gets the SIMD build', async () => {
    const {page, context} = await openPage(chromium.browser, server.url);
    try {
      assert.equal(await page.evaluate(() => window.kaldir.state.build), 'kaldir-web');
    } finally {
      await context.close();
    }
  });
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

  test('Open file… asks before it replaces a different file of the same name', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kaldir-upload-'));
    const {page, context} = await openPage(chromium.browser, server.url);
    const upload = async (bytes, answer) => {
      writeFileSync(join(folder, 'font.fnt'), bytes);
      const asked = [];
      const onDialog = (dialog) => {
        asked.push(dialog.message());
        answer ? dialog.accept() : dialog.dismiss();
      };
      page.on('dialog', onDialog);
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-file')]);
      await chooser.accept([join(folder, 'font.fnt')]);
      await page.waitForFunction(() => document.getElementById('note').textContent !== '');
      page.off('dialog', onDialog);
      const note = await page.$eval('#note', (element) => element.textContent);
      await page.$eval('#note', (element) => { element.textContent = ''; });
      const kept = Buffer.from(await page.evaluate(() => window.kaldir.readDriveFile('FONT.FNT')));
      return {asked: asked.length, note, kept};
    };
    try {
      const first = patternFont();
      const second = Buffer.from(first).fill(0x55, 0, 100);
      const cases = [
        {name: 'a new file', bytes: first, answer: false, asked: 0, kept: first},
        {name: 'the same bytes again', bytes: first, answer: false, asked: 0, kept: first},
        {name: 'different bytes, declined', bytes: second, answer: false, asked: 1, kept: first},
        {name: 'different bytes, accepted', bytes: second, answer: true, asked: 1, kept: second},
      ];
      for (const c of cases) {
        const result = await upload(c.bytes, c.answer);
        assert.equal(result.asked, c.asked, c.name);
        assert.deepEqual(result.kept, c.kept, c.name);
        assert.match(result.note, c.kept === c.bytes ? /Copied to C:\\FONT\.FNT/ : /kept/, c.name);
      }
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
          ['Shift', {shiftKey: true}], ['Tab', {shiftKey: true}], ['z', {ctrlKey: true}],
          ['y', {ctrlKey: true}], ['Z', {ctrlKey: true, shiftKey: true}], ['x', {ctrlKey: true}],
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
        ['Shift', false], ['Tab', false], ['z', true], ['y', true], ['Z', true], ['x', false],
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
      await page.waitForFunction(async () => (await navigator.serviceWorker.ready) !== null);
      // The page's own files, and no others; the service worker fetches the rest of them for
      // later (the other build of the program among them).
      const own = ['', 'kaldir-page.css', 'kaldir-page.js', 'kaldir-web.js', 'kaldir-web.wasm',
                   'kaldir.svg', 'kaldir.png', 'kaldir.webmanifest', 'kaldir-sw.js',
                   'index.html', 'kaldir-web-portable.js', 'kaldir-web-portable.wasm'];
      const ownUrls = own.map((name) => server.url + name);
      for (const url of new Set(asked)) assert.ok(ownUrls.includes(url), url);
      for (const name of ['', 'kaldir-web.js', 'kaldir-web.wasm']) {
        assert.ok(asked.includes(server.url + name), name);
      }
    } finally {
      await context.close();
    }
  });
});

test('only the tab that holds drive C: stores it; another says so and may take over', async () => {
  const context = await chromium.browser.createBrowserContext();
  try {
    const first = await openPage(chromium.browser, server.url, context);
    const second = await openPage(chromium.browser, server.url, context);
    const writers = async () => [
      await first.page.evaluate(() => window.kaldir.state.writer),
      await second.page.evaluate(() => window.kaldir.state.writer),
    ];
    const note = (tab) => tab.page.$eval('#note', (element) => element.textContent);
    const takeOverShown = (tab) => tab.page.$eval('#take-over', (button) => !button.hidden);
    assert.deepEqual(await writers(), [true, false]);
    assert.equal(await note(first), '');
    assert.match(await note(second), /another tab, which stores drive C:/);
    assert.deepEqual([await takeOverShown(first), await takeOverShown(second)], [false, true]);

    // The first tab saves ONE; a save in the second is not stored, so it undoes nothing.
    await pressKeys(first.page, ['key:s', 'text:one', 'Enter']);
    await pressKeys(second.page, ['key:s', 'text:two', 'Enter']);
    assert.equal(await second.page.evaluate(() => window.kaldir.state.storageSyncs), 0);

    // The second takes over: the first stores once more and stops; the second holds the drive
    // with ONE from the first tab and its own TWO.
    await second.page.click('#take-over');
    await second.page.waitForFunction(() => window.kaldir.state.writer);
    await first.page.waitForFunction(() => !window.kaldir.state.writer);
    assert.match(await note(first), /Another tab took over drive C:/);
    assert.match(await note(second), /This tab stores drive C: now/);
    assert.deepEqual([await takeOverShown(first), await takeOverShown(second)], [true, false]);
    assert.deepEqual(await second.page.evaluate(() => window.kaldir.driveFiles()),
                     ['ONE.FNT', 'TWO.FNT']);
    await first.page.close();

    // What the second tab stores is what a new tab finds.
    await pressKeys(second.page, ['key:s', ...kClearPrompt, 'text:three', 'Enter']);
    await second.page.close();
    const third = await openPage(chromium.browser, server.url, context);
    assert.deepEqual(await third.page.evaluate(() => window.kaldir.driveFiles()),
                     ['ONE.FNT', 'THREE.FNT', 'TWO.FNT']);
  } finally {
    await context.close();
  }
});

test('Open file… refuses a file over 16 MiB before reading it, and the keys go on', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'kaldir-upload-'));
  const big = join(folder, 'huge.fnt');
  writeFileSync(big, Buffer.alloc(16 * 1024 * 1024 + 1));
  const {page, context} = await openPage(chromium.browser, server.url);
  try {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-file')]);
    await chooser.accept([big]);
    await page.waitForFunction(() => /up to 16 MiB/.test(document.getElementById('note').textContent));
    assert.match(await page.$eval('#note', (note) => note.textContent),
                 /"huge\.fnt" is 16\.0 MiB; drive C: takes files of up to 16 MiB.*Nothing was copied/);
    assert.deepEqual(await page.evaluate(() => window.kaldir.driveFiles()), []);
    await pressKeys(page, ['key:s', 'text:after', 'Enter']);
    assert.deepEqual(await page.evaluate(() => window.kaldir.driveFiles()), ['AFTER.FNT']);
  } finally {
    await context.close();
    rmSync(folder, {recursive: true, force: true});
  }
});

test('Open file… gives a name the file prompt cannot reach one it can, and says why', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'kaldir-upload-'));
  const cases = [
    {file: 'myfont', drive: 'MYFONT.FNT', why: /"myfont" has no dot, so the file prompt would look for it with \.FNT: Copied to C:\\MYFONT\.FNT/},
    {file: 'a'.repeat(60) + '.fnt', drive: 'A'.repeat(45) + '.FNT', why: /is longer than the file prompt takes \(49 characters\): Copied to C:\\A{45}\.FNT/},
  ];
  const {page, context} = await openPage(chromium.browser, server.url);
  try {
    for (const c of cases) {
      const upload = join(folder, c.file);
      writeFileSync(upload, patternFont());
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-file')]);
      await chooser.accept([upload]);
      await page.waitForFunction((name) => window.kaldir.driveFiles().includes(name), {}, c.drive);
      assert.match(await page.$eval('#note', (note) => note.textContent), c.why);
    }
    // The prompt reaches the file by the name given.
    await pressKeys(page, ['key:l', ...kClearPrompt, 'text:myfont', 'Enter']);
    const load = (await runnerScreen(['key:l', ...kClearPrompt, 'text:myfont', 'Enter'],
                                     {'MYFONT.FNT': patternFont()})).screen;
    assert.equal(screenDifference(await canvasIndices(page), load), '');
  } finally {
    await context.close();
    rmSync(folder, {recursive: true, force: true});
  }
});

describe('the buttons beside the canvas', () => {
  // Lets the page's downloads land in a fresh folder; the file's bytes once it is complete.
  async function downloadsTo(context) {
    const folder = mkdtempSync(join(tmpdir(), 'kaldir-downloads-'));
    const session = await chromium.browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: folder, eventsEnabled: true, browserContextId: context.id,
    });
    const done = new Map();
    const names = new Map();
    session.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
    session.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') done.get('any')?.(names.get(event.guid));
    });
    return {
      folder,
      next: () => new Promise((resolve) => done.set('any', resolve)),
      close: async () => {
        await session.detach();
        rmSync(folder, {recursive: true, force: true});
      },
    };
  }

  test('Download offers a file of drive C: byte for byte, Picture the canvas as a PNG',
       async () => {
    const {page, context} = await openPage(chromium.browser, server.url);
    const downloads = await downloadsTo(context);
    try {
      await pressKeys(page, ['key:e', 'Space', 'Enter', 'key:s', 'text:mine', 'Enter']);
      const saved = Buffer.from(await page.evaluate(() => window.kaldir.readDriveFile('MINE.FNT')));
      await page.click('#download');
      let finished = downloads.next();
      await page.click('#files button');
      assert.equal(await finished, 'MINE.FNT');
      assert.deepEqual(readFileSync(join(downloads.folder, 'MINE.FNT')), saved);
      assert.equal(await page.$eval('#files-dialog', (d) => d.open), false);

      finished = downloads.next();
      await page.click('#picture');
      assert.equal(await finished, 'kaldir-screen-001.png');
      const png = readFileSync(join(downloads.folder, 'kaldir-screen-001.png'));
      assert.deepEqual(png.subarray(0, 8), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [640, 480]);
    } finally {
      await downloads.close();
      await context.close();
    }
  });
});

describe('the copy of unsaved changes', () => {
  // Reloads the page from within it, as a user's reload does, answering the question the page
  // asks before it goes (if any) with `leave`; what was asked, or null.
  async function reload(page, leave = true) {
    let asked = null;
    const onDialog = async (dialog) => {
      asked = dialog.type();
      if (leave) await dialog.accept();
      else await dialog.dismiss();
    };
    page.on('dialog', onDialog);
    const navigated = leave ? page.waitForNavigation() : null;
    await page.evaluate(() => { setTimeout(() => location.reload(), 0); });
    if (navigated) await navigated;
    else await new Promise((done) => setTimeout(done, 1000));
    page.off('dialog', onDialog);
    return asked;
  }

  // Waits for the page's question about a copy found; its text.
  async function question(page) {
    await page.waitForSelector('#question-dialog[open]');
    return page.$eval('#question-text', (text) => text.textContent);
  }

  test('a reload with unsaved changes asks first; the next visit restores them as one step',
       async () => {
    const {page, context} = await openPage(chromium.browser, server.url);
    try {
      const edit = ['key:e', 'Space', 'Right', 'Space', 'Enter'];
      await pressKeys(page, edit);
      assert.equal(await page.evaluate(() => window.kaldir.state.unsaved), true);
      assert.equal((await page.evaluate(() => window.kaldir.stateFiles().filter((name) => name.endsWith('.fnt')))).length, 1);
      // Staying on the page keeps it as it was.
      assert.equal(await reload(page, false), 'beforeunload');
      assert.equal(await page.evaluate(() => window.kaldir.state.running), true);

      assert.equal(await reload(page), 'beforeunload');
      assert.match(await question(page), /not saved when it last ran in this browser/);
      await page.keyboard.press('Enter');  // Restore, the button with the focus
      await page.waitForFunction(() => !document.getElementById('question-dialog').open);
      await whenIdle(page);
      await expectSameScreen(page, [...edit, 'code:26', 'code:25']);
      assert.equal(await page.evaluate(() => window.kaldir.state.unsaved), true);
      // The restore is one step: Ctrl+Z takes it back, and nothing is left unsaved or kept.
      await pressKeys(page, ['code:26']);
      await expectSameScreen(page, []);
      assert.equal(await page.evaluate(() => window.kaldir.state.unsaved), false);
      assert.deepEqual(await page.evaluate(() => window.kaldir.stateFiles().filter((name) => name.endsWith('.fnt'))), []);
      assert.equal(await reload(page), null);
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.waiting);
      assert.equal(await page.$eval('#question-dialog', (dialog) => dialog.open), false);
    } finally {
      await context.close();
    }
  });

  test('a second tab, which stores nothing, neither keeps a copy nor offers the first\'s',
       async () => {
    const context = await chromium.browser.createBrowserContext();
    try {
      const first = await openPage(chromium.browser, server.url, context);
      await pressKeys(first.page, ['key:e', 'Space', 'Enter']);
      const second = await openPage(chromium.browser, server.url, context);
      assert.equal(await second.page.$eval('#question-dialog', (dialog) => dialog.open), false);
      await pressKeys(second.page, ['Right', 'key:e', 'Space', 'Enter']);
      const copies = (page) => page.evaluate(
          () => window.kaldir.stateFiles().filter((name) => name.endsWith('.fnt')));
      assert.equal((await copies(second.page)).length, 1, 'only the first tab\'s, as stored');
      assert.deepEqual(await copies(second.page), await copies(first.page));
      // Its changes are not stored, but it still asks before they go.
      assert.equal(await reload(second.page, false), 'beforeunload');
    } finally {
      await context.close();
    }
  });

  test('kept for later it is offered again; discarded it is gone; Esc at the end keeps it',
       async () => {
    const {page, context} = await openPage(chromium.browser, server.url);
    try {
      await pressKeys(page, ['key:e', 'Space', 'Enter', 'Esc']);
      await page.waitForFunction(() => !window.kaldir.state.running);
      assert.match(await page.$eval('#console', (text) => text.textContent),
                   /Another Orbalon utility\n\nThe changes not saved are kept in this browser/);
      // The program has ended: nothing to ask about before a reload.
      assert.equal(await reload(page), null);
      await question(page);
      await page.keyboard.press('Escape');  // Keep for later
      await page.waitForFunction(() => window.kaldir.state.waiting);
      await expectSameScreen(page, []);
      assert.equal((await page.evaluate(() => window.kaldir.stateFiles().filter((name) => name.endsWith('.fnt')))).length, 1);

      await reload(page);
      await question(page);
      await page.click('#question-choices button:nth-child(3)');  // Discard
      await page.waitForFunction(() => window.kaldir.state.waiting);
      assert.deepEqual(await page.evaluate(() => window.kaldir.stateFiles().filter((name) => name.endsWith('.fnt'))), []);
      await reload(page);
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.waiting);
      assert.equal(await page.$eval('#question-dialog', (dialog) => dialog.open), false);
      assert.deepEqual(await page.evaluate(() => window.kaldir.driveFiles()), []);
    } finally {
      await context.close();
    }
  });
});
