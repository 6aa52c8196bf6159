// The KALDIR page as a person meets it in headless Chromium: what it says of itself, the
// keyboard (no trap), an automated accessibility check, every window width, touch screens,
// the download dialog and the picture's name, the offline copy and the preview of the fonts.
import assert from 'node:assert/strict';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  canvasIndices, launchBrowser, openPage, pageFolder, pressKeys, runnerScreen, screenDifference,
  startServer, whenIdle,
} from './harness.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
                               'utf8');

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

async function withPage(body, viewport = null) {
  const {page, context} = await openPage(chromium.browser, server.url);
  try {
    if (viewport) await page.setViewport(viewport);
    await body(page, context);
  } finally {
    await context.close();
  }
}

async function expectSameScreen(page, words, files = {}) {
  const expected = (await runnerScreen(words, files)).screen;
  assert.equal(screenDifference(await canvasIndices(page), expected), '');
}

const activeId = (page) => page.evaluate(() => document.activeElement?.id ?? '');
const nextFrames = (page) => page.evaluate(() => new Promise((done) =>
  requestAnimationFrame(() => requestAnimationFrame(done))));

describe('the page explains itself', () => {
  test('a heading, a sentence, a labelled screen that says how to give and take the keyboard',
       async () => {
    await withPage(async (page) => {
      assert.equal(await page.$eval('h1', (h) => h.textContent), 'KALDIR');
      assert.match(await page.$eval('#title p', (p) => p.textContent), /font editor of the Pagewire/);
      const screen = await page.$eval('#screen', (c) => ({
        role: c.getAttribute('role'), label: c.getAttribute('aria-label'),
        hint: document.getElementById(c.getAttribute('aria-describedby')).textContent,
      }));
      assert.equal(screen.role, 'application');
      assert.equal(screen.label, 'KALDIR\'s screen');
      assert.match(screen.hint.replace(/\s+/g, ' '), /give it the keyboard; Shift\+Tab takes/);
      // The help lists the keys of each screen.
      const sections = await page.$$eval('#help h2', (hs) => hs.map((h) => h.textContent));
      assert.deepEqual(sections, ['Main screen', 'Glyph editor', 'File prompt', 'The page']);
    });
  });

  test('the favicon and the manifest\'s icons are the program\'s icon, as the build drew it',
       async () => {
    await withPage(async (page) => {
      const links = await page.$$eval('link[rel~="icon"]', (ls) => ls.map((l) => l.href));
      assert.deepEqual(links, [server.url + 'kaldir.svg', server.url + 'kaldir.png']);
      for (const name of ['kaldir.svg', 'kaldir.png']) {
        const served = await page.evaluate(async (url) =>
          Array.from(new Uint8Array(await (await fetch(url)).arrayBuffer())), server.url + name);
        assert.deepEqual(Buffer.from(served), readFileSync(join(pageFolder, name)), name);
      }
      const png = readFileSync(join(pageFolder, 'kaldir.png'));
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [256, 256]);
      assert.match(readFileSync(join(pageFolder, 'kaldir.svg'), 'utf8'), /<title>KALDIR<\/title>/);
    });
  });

  test('the help is open on a first visit and stays closed once closed', async () => {
    await withPage(async (page) => {
      assert.equal(await page.$eval('#help', (d) => d.open), true);
      await page.click('#help summary');
      assert.equal(await page.$eval('#help', (d) => d.open), false);
      // What the toggle event keeps, a task after the click, is kept before the reload.
      await page.waitForFunction(() => localStorage.getItem('kaldir.help') === 'closed');
      await page.reload();
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
      assert.equal(await page.$eval('#help', (d) => d.open), false);
      await page.click('#help summary');
      await page.waitForFunction(() => localStorage.getItem('kaldir.help') === 'open');
      await page.reload();
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
      assert.equal(await page.$eval('#help', (d) => d.open), true);
    });
  });
});

describe('the keyboard', () => {
  test('Tab reaches the screen, Shift+Tab leaves it for the control before it, and the program ' +
       'sees neither', async () => {
    await withPage(async (page) => {
      await page.focus('#picture');
      await page.keyboard.press('Tab');
      assert.equal(await activeId(page), 'screen');
      const ring = await page.$eval('#screen', (c) => {
        const style = getComputedStyle(c);
        return [style.outlineStyle, parseFloat(style.outlineWidth)];
      });
      assert.equal(ring[0], 'solid');
      assert.ok(ring[1] >= 2, 'a visible focus ring');
      // In the glyph editor Tab switches grids; Shift+Tab must not.
      await pressKeys(page, ['key:e', 'Space']);
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      await whenIdle(page);
      assert.equal(await activeId(page), 'picture');
      await expectSameScreen(page, ['key:e', 'Space']);
      await pressKeys(page, ['Right', 'Space']);
      await expectSameScreen(page, ['key:e', 'Space', 'Right', 'Space']);
    });
  });

  test('every control answers the keyboard: the dialog opens and closes, the preview takes text',
       async () => {
    await withPage(async (page) => {
      await page.focus('#download');
      await page.keyboard.press('Enter');
      assert.equal(await page.$eval('#files-dialog', (d) => d.open), true);
      assert.ok(['files-close', ''].includes(await activeId(page)) ||
                await page.evaluate(() => document.getElementById('files-dialog')
                    .contains(document.activeElement)), 'the focus is in the dialog');
      await page.keyboard.press('Escape');
      assert.equal(await page.$eval('#files-dialog', (d) => d.open), false);
      // The dialog's close event, which gives the focus back, comes a task later.
      await nextFrames(page);
      assert.equal(await activeId(page), 'download');
      // Tab order from the top: the controls of the bar, then the screen.
      const order = [];
      await page.focus('#open-file');
      for (let i = 0; i < 4; ++i) {
        order.push(await activeId(page));
        if (i < 3) await page.keyboard.press('Tab');
      }
      assert.deepEqual(order, ['open-file', 'download', 'picture', 'screen']);
      await page.focus('#preview-input');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.tagName), 'SUMMARY');
      await page.keyboard.press('Enter');
      assert.equal(await page.$eval('#help', (d) => d.open), false);
    });
  });

  test('axe-core finds no accessibility violation on any state of the page', async () => {
    await withPage(async (page, context) => {
      const states = [
        {name: 'the start', enter: async () => {}},
        {name: 'the download dialog', enter: () => page.click('#download'),
         leave: () => page.keyboard.press('Escape')},
        {name: 'the help closed', enter: () => page.click('#help summary')},
        {name: 'the full-font view', enter: () => pressKeys(page, ['key:v'])},
        {name: 'after the program ended', enter: async () => {
          await pressKeys(page, ['Space', 'Esc']);
          await page.waitForFunction(() => !window.kaldir.state.running);
        }},
      ];
      await page.evaluate(axeSource);
      for (const state of states) {
        await state.enter();
        const violations = await page.evaluate(async () =>
          (await window.axe.run(document)).violations.map((v) =>
            `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`));
        assert.deepEqual(violations, [], state.name);
        await state.leave?.();
      }
      // And with the on-screen keys of a touch screen.
      const touch = await context.newPage();
      await touch.emulateMediaFeatures([{name: 'hover', value: 'none'},
                                        {name: 'pointer', value: 'coarse'}]).catch(() => {});
      await touch.setViewport({width: 390, height: 844, hasTouch: true, isMobile: true});
      await touch.goto(server.url);
      await touch.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
      assert.equal(await touch.$eval('#touch-keys', (k) => k.hidden), false);
      await touch.evaluate(axeSource);
      const violations = await touch.evaluate(async () =>
        (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.help}`));
      assert.deepEqual(violations, [], 'touch screen');
    });
  });
});

describe('every screen', () => {
  test('the screen takes the largest whole scale that fits, or the width below 640 pixels, ' +
       'and is never cut off', async () => {
    await withPage(async (page) => {
      const cases = [
        {width: 360, height: 740, size: [360, 270]},
        {width: 480, height: 800, size: [480, 360]},
        {width: 800, height: 700, size: [640, 480]},
        {width: 1400, height: 1100, size: [1280, 960]},
        {width: 1300, height: 900, size: [640, 480]},
        {width: 2000, height: 1600, size: [1920, 1440]},
      ];
      for (const c of cases) {
        await page.setViewport({width: c.width, height: c.height});
        await nextFrames(page);
        const box = await page.$eval('#screen', (canvas) => {
          const rect = canvas.getBoundingClientRect();
          return {left: rect.left, right: rect.right, width: rect.width, height: rect.height,
                  bottom: rect.bottom + window.scrollY,
                  clientWidth: document.documentElement.clientWidth,
                  scrollWidth: document.documentElement.scrollWidth,
                  scrollHeight: document.documentElement.scrollHeight};
        });
        const name = `${c.width} x ${c.height}`;
        assert.deepEqual([box.width, box.height], c.size, name);
        assert.ok(box.left >= 0 && box.right <= box.clientWidth, `${name}: inside the width`);
        assert.ok(box.scrollWidth <= box.clientWidth, `${name}: no sideways scrolling`);
        assert.ok(box.bottom <= box.scrollHeight, `${name}: reachable by scrolling`);
      }
    });
  });

  test('on a touch screen the on-screen keys appear and drive the program', async () => {
    const context = await chromium.browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.setViewport({width: 390, height: 844, hasTouch: true, isMobile: true});
      await page.goto(server.url);
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
      await whenIdle(page);
      assert.equal(await page.$eval('#touch-keys', (k) => k.hidden), false);
      const labels = await page.$$eval('#touch-keys button', (bs) => bs.map((b) => b.textContent));
      for (const label of ['←', '↑', '↓', '→', 'Space', 'Enter', 'Esc', 'Tab', 'E', 'C', 'R',
                           'B', 'V', 'L', 'S', 'I', 'W']) {
        assert.ok(labels.includes(label), label);
      }
      const taps = [['→', 'Right'], ['E', 'key:e'], ['Space', 'Space'], ['Tab', 'Tab'],
                    ['Space', 'Space'], ['↓', 'Down'], ['Enter', 'Enter'], ['C', 'key:c']];
      for (const [label] of taps) {
        const buttons = await page.$$('#touch-keys button');
        for (const button of buttons) {
          if (await button.evaluate((b) => b.textContent) === label) await button.tap();
        }
        await whenIdle(page);
      }
      await expectSameScreen(page, taps.map(([, word]) => word));
    } finally {
      await context.close();
    }
    // With a mouse and a keyboard they stay away.
    await withPage(async (page) => {
      assert.equal(await page.$eval('#touch-keys', (k) => k.hidden), true);
    });
  });
});

describe('files', () => {
  test('the download dialog lists the files of drive C: and leaves the screen where it is',
       async () => {
    await withPage(async (page) => {
      await pressKeys(page, ['key:s', 'text:mine', 'Enter']);
      const before = await page.$eval('#screen', (c) => JSON.stringify(c.getBoundingClientRect()));
      await page.click('#download');
      assert.equal(await page.$eval('#files-dialog', (d) => d.open), true);
      assert.deepEqual(await page.$$eval('#files button', (bs) => bs.map((b) => b.textContent)),
                       ['MINE.FNT (16,384 bytes)']);
      assert.equal(await page.$eval('#screen', (c) => JSON.stringify(c.getBoundingClientRect())),
                   before);
      await page.click('#files-close');
      assert.equal(await page.$eval('#files-dialog', (d) => d.open), false);
      assert.equal(await page.$eval('#screen', (c) => JSON.stringify(c.getBoundingClientRect())),
                   before);
    });
  });

  test('Picture says that it saved the screen and under which name', async () => {
    await withPage(async (page) => {
      for (const number of ['001', '002']) {
        await page.click('#picture');
        await page.waitForFunction((n) =>
          document.getElementById('note').textContent.includes(`kaldir-screen-${n}.png`), {},
        number);
        assert.equal(await page.$eval('#note', (n) => n.textContent),
                     `Saved the screen as kaldir-screen-${number}.png in your downloads.`);
      }
    });
  });
});

describe('installed and offline', () => {
  test('the page can be installed, and after the first visit it opens and runs with no network',
       async () => {
    // The browser's own profile (a page of a fresh context counts as incognito, where nothing
    // installs), and a server of its own, which is an origin of its own.
    const ownServer = await startServer();
    const page = await chromium.browser.defaultBrowserContext().newPage();
    try {
      await page.setViewport({width: 1400, height: 1100});
      await page.goto(ownServer.url);
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
      await page.waitForFunction(async () =>
        (await navigator.serviceWorker.ready) && navigator.serviceWorker.controller !== null);
      const session = await page.createCDPSession();
      const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      const manifest = await session.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      await session.detach();
      // A font saved while online is there offline too.
      await pressKeys(page, ['key:e', 'Space', 'Enter', 'key:s', 'text:away', 'Enter']);

      await ownServer.close();
      await page.reload();
      await page.waitForFunction(() => window.kaldir && window.kaldir.state.pictures > 0);
      await whenIdle(page);
      assert.deepEqual(await page.evaluate(() => window.kaldir.driveFiles()), ['AWAY.FNT']);
      const keys = ['key:l', ...Array(50).fill('Backspace'), 'text:away', 'Enter', 'key:v'];
      await pressKeys(page, keys);
      const saved = await runnerScreen(['key:e', 'Space', 'Enter', 'key:s', 'text:away', 'Enter']);
      await expectSameScreen(page, keys, {'AWAY.FNT': saved.driveFiles['AWAY.FNT']});
    } finally {
      await page.close();
      await ownServer.close().catch(() => {});
    }
  });
});

// The font file's own layout, written out here apart from the program's code: Header glyph c is
// the 16 bytes from 16c, row y the big-endian word at 2y, pixel x its bit 15 - x; Text glyph c
// is the 48 bytes from 4096 + 48c, row y the three bytes from 3y, pixel x bit 7 - x % 8 of byte
// x / 8.
function fontPixel(font, header, code, x, y) {
  if (header) {
    const row = (font[16 * code + 2 * y] << 8) | font[16 * code + 2 * y + 1];
    return (row >> (15 - x)) & 1;
  }
  return (font[4096 + 48 * code + 3 * y + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// What the preview should show: the codes' glyphs side by side, `columns` a row.
function expectedPreview(font, header, codes, columns) {
  const [width, height] = header ? [12, 8] : [20, 16];
  const rows = Math.ceil(codes.length / columns);
  const pixels = new Uint8Array(columns * width * rows * height);
  codes.forEach((code, index) => {
    const left = (index % columns) * width;
    const top = Math.floor(index / columns) * height;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        pixels[(top + y) * columns * width + left + x] = fontPixel(font, header, code, x, y);
      }
    }
  });
  return {width: columns * width, height: rows * height, pixels};
}

// The preview canvases as ink (1, black) and paper (0, white).
function previewInk(page) {
  return page.evaluate(() => ['preview-header', 'preview-text'].map((id) => {
    const canvas = document.getElementById(id);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const ink = [];
    for (let i = 0; i < data.length; i += 4) ink.push(data[i] === 0 ? 1 : 0);
    return {width: canvas.width, height: canvas.height, ink};
  }));
}

describe('the preview of the fonts in memory', () => {
  test('shows the text in both fonts as the program holds them, before any save', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kaldir-upload-'));
    const font = Buffer.alloc(16384);
    for (let i = 0; i < font.length; ++i) font[i] = (i * 37 + (i >> 7)) & 0xff;
    writeFileSync(join(folder, 'pattern.fnt'), font);
    try {
      await withPage(async (page) => {
        // The default text holds the national letters; the font is empty at the start.
        assert.match(await page.$eval('#preview-input', (i) => i.value), /æ ø å Æ Ø Å/);
        assert.equal(await page.$eval('#preview-empty', (p) => p.hidden), false);

        const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-file')]);
        await chooser.accept([join(folder, 'pattern.fnt')]);
        await page.waitForFunction(() => window.kaldir.driveFiles().includes('PATTERN.FNT'));
        await page.$eval('#preview-input', (input) => {
          input.value = 'AæøåÆØÅ';
          input.dispatchEvent(new Event('input'));
        });
        await pressKeys(page, ['key:l', ...Array(50).fill('Backspace'), 'text:pattern', 'Enter']);
        await nextFrames(page);
        const codes = [0x41, 0x91, 0x9b, 0x86, 0x92, 0x9d, 0x8f];  // A æ ø å Æ Ø Å
        let shown = await previewInk(page);
        for (const [index, header] of [[0, true], [1, false]]) {
          const expected = expectedPreview(font, header, codes, codes.length);
          assert.deepEqual([shown[index].width, shown[index].height],
                           [expected.width, expected.height]);
          assert.deepEqual(shown[index].ink, Array.from(expected.pixels), `font ${index}`);
        }
        assert.equal(await page.$eval('#preview-empty', (p) => p.hidden), true);

        // Toggling A's top-left pixel in both grids and accepting changes the preview at once.
        const toA = Array(0x41).fill('Right');
        await pressKeys(page, [...toA, 'key:e', 'Space', 'Tab', 'Space', 'Enter']);
        await nextFrames(page);
        shown = await previewInk(page);
        const edited = Buffer.from(font);
        edited[16 * 0x41] ^= 0x80;
        edited[4096 + 48 * 0x41] ^= 0x80;
        for (const [index, header] of [[0, true], [1, false]]) {
          const expected = expectedPreview(edited, header, codes, codes.length);
          assert.deepEqual(shown[index].ink, Array.from(expected.pixels), `edited font ${index}`);
        }
        assert.deepEqual(Buffer.from(await page.evaluate(() =>
          window.kaldir.readDriveFile('PATTERN.FNT'))), font, 'nothing was saved');

        // A narrow page sets the text in rows of as many glyphs as fit.
        await page.setViewport({width: 360, height: 740});
        await page.$eval('#preview-input', (input) => {
          input.value = 'ABCDEFGHIJKLMNOP';
          input.dispatchEvent(new Event('input'));
        });
        await nextFrames(page);
        shown = await previewInk(page);
        const room = await page.$eval('#preview-input', (i) => i.parentElement.clientWidth);
        const columns = Math.floor(room / 40);
        const codes16 = Array.from('ABCDEFGHIJKLMNOP', (c) => c.charCodeAt(0));
        const rows = expectedPreview(edited, false, codes16, columns);
        assert.ok(rows.height > 16, 'more than one row');
        assert.deepEqual([shown[1].width, shown[1].height], [rows.width, rows.height]);
        assert.deepEqual(shown[1].ink, Array.from(rows.pixels), 'the Text font in rows');
      });
    } finally {
      rmSync(folder, {recursive: true, force: true});
    }
  });
});
