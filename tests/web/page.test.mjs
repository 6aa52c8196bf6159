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
