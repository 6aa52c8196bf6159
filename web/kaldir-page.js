// The page around the browser build of KALDIR: the canvas and its keys (the keyboard's and the
// on-screen ones), drive C: in the browser's storage, the file buttons and their dialog, the
// console text, the preview of the fonts in memory, the help and the offline copy. The program
// itself (kaldir-web.js and .wasm) only asks this page for keys, hands it pictures and the place
// of its font, and writes console text, through Module.kaldirPage.
'use strict';

var Module = (function () {
  // The page's start is marked on the browser's performance timeline (kaldir-…), so that
  // tests/web/measure.mjs can say where the time to the first picture goes.
  performance.mark('kaldir-page-script');
  // Where drive C: lives in the program's file system; IDBFS keeps it in IndexedDB. Beside it,
  // outside the program's folder, the copy of unsaved changes the program keeps.
  const kDriveFolder = '/drive-c';
  const kStateFolder = '/kaldir-state';
  const kWidth = 640;
  const kHeight = 480;
  const kMaxKeysPerEvent = 16;
  const kFontImageSize = 16384;
  // The largest file Open file… copies onto drive C:; a larger one is refused before it is read.
  const kMaxUploadBytes = 16 * 1024 * 1024;
  // The one tab that writes drive C: to the browser's storage holds this lock; the others are
  // told through the channel of the same name when one takes over.
  const kDriveLock = 'kaldir-drive-c';

  const byId = (id) => document.getElementById(id);
  const canvas = byId('screen');
  const context = canvas.getContext('2d');
  const stage = byId('stage');
  const consoleText = byId('console');
  const note = byId('note');
  const fileDialog = byId('files-dialog');
  const fileList = byId('files');
  const downloadButton = byId('download');
  const ended = byId('ended');
  const openInput = byId('open-input');
  const takeOver = byId('take-over');
  const questionDialog = byId('question-dialog');
  const questionText = byId('question-text');
  const questionChoices = byId('question-choices');
  const touchKeys = byId('touch-keys');
  const help = byId('help');
  const previewInput = byId('preview-input');
  const previewEmpty = byId('preview-empty');
  const previewCanvases = [byId('preview-header'), byId('preview-text')];

  // What the page knows of the running program; tests read it through window.kaldir.
  const state = {
    writer: false,             // this tab writes drive C: to the browser's storage
    loadedEntries: new Map(),  // the drive's files as the storage last held them
    running: false,
    runs: 0,
    exitCode: null,
    keys: [],            // PC keys not yet read: character + 256 * scan code
    keyWaiter: null,     // gives the waiting program its key (and runs it on to its next wait)
    waiting: false,      // the program is waiting for a key and has none
    idleWaiters: [],
    firstPictureAt: null,
    firstShownAt: null,      // the first picture's frame done (its rendering on the main thread)
    pictures: 0,
    pendingKeyDownAt: null,  // when the page got the first key since the last picture
    keyLatencies: [],        // the page's keydown handler to changed canvas, in milliseconds
    keyDeliveries: [],       // the browser's keydown time stamp to the page's handler
    driveSignature: '',      // the drive's files as last written to the browser's storage
    stateSignature: '',      // the same of the copy of unsaved changes
    unsaved: false,          // the font has changes that are not saved (at the last key wait)
    questions: [],           // what the program asked in the page's dialog
    storageSyncs: 0,
    build: null,             // the build of the program the page runs
    pictureFiles: 0,         // screen pictures saved so far
    previews: 0,             // times the preview was drawn
    error: null,
  };

  let module = null;  // the emscripten Module, once the program is loaded

  // The program's glue is fetched and run first; the page sets itself up meanwhile.
  loadProgram();

  function setNote(text) {
    note.textContent = text;
  }

  // What the page remembers between visits (the help closed, the preview's text); a browser
  // that keeps nothing for the page simply forgets.
  function remembered(name) {
    try {
      return window.localStorage.getItem('kaldir.' + name);
    } catch {
      return null;
    }
  }
  function remember(name, value) {
    try {
      window.localStorage.setItem('kaldir.' + name, value);
    } catch {
      // Nothing is kept: the page works the same.
    }
  }

  // The screen at the largest whole-number scale at which it fits the window below the bar;
  // in a window narrower than 640 pixels, as wide as the window (the page scrolls for the
  // rest), so that it is never cut off.
  function fitCanvas() {
    const width = document.documentElement.clientWidth;
    const top = stage.getBoundingClientRect().top + window.scrollY;
    const height = window.innerHeight - top - 12;
    let shown = [width, width * kHeight / kWidth];
    if (width >= kWidth) {
      const scale = Math.max(1, Math.floor(Math.min(width / kWidth, height / kHeight)));
      shown = [kWidth * scale, kHeight * scale];
    }
    canvas.style.width = shown[0] + 'px';
    canvas.style.height = shown[1] + 'px';
  }

  // The program's picture as the canvas takes it, over the program's memory (made again when
  // that memory grows, which gives it a new buffer).
  let picture = null;

  // Puts the rectangles that changed (left, top, width and height, four ints each at
  // `rectanglesPointer`) of the program's picture at `rgbaPointer` on the canvas.
  function drawPicture(rgbaPointer, rectanglesPointer, rectangleCount) {
    if (picture === null || picture.data.buffer !== module.HEAPU8.buffer ||
        picture.data.byteOffset !== rgbaPointer) {
      const bytes = new Uint8ClampedArray(module.HEAPU8.buffer, rgbaPointer, kWidth * kHeight * 4);
      picture = new ImageData(bytes, kWidth, kHeight);
    }
    const at = rectanglesPointer >> 2;
    const rectangles = module.HEAP32;
    for (let i = at; i < at + 4 * rectangleCount; i += 4) {
      context.putImageData(picture, 0, 0, rectangles[i], rectangles[i + 1], rectangles[i + 2],
                           rectangles[i + 3]);
    }
    const now = performance.now();
    if (state.firstPictureAt === null) {
      state.firstPictureAt = now;
      performance.mark('kaldir-first-picture');
      // A message posted from the frame's animation callback arrives once that frame's style,
      // layout and paint are done.
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          state.firstShownAt = performance.now();
          performance.mark('kaldir-first-shown');
        };
        channel.port2.postMessage(null);
      });
      setTimeout(keepForOffline, 0);
    }
    if (state.pendingKeyDownAt !== null) {
      if (state.keyLatencies.length < 10000) state.keyLatencies.push(now - state.pendingKeyDownAt);
      state.pendingKeyDownAt = null;
    }
    ++state.pictures;
  }

  // --- Drive C: in the browser's storage.

  function driveFiles() {
    const names = [];
    for (const name of module.FS.readdir(kDriveFolder)) {
      if (name === '.' || name === '..') continue;
      const stat = module.FS.stat(kDriveFolder + '/' + name);
      if (module.FS.isFile(stat.mode)) names.push(name);
    }
    return names.sort();
  }

  let driveNode = null;  // the drive's folder in the file system, mounted once
  let stateNode = null;

  // The same fingerprint of the copy of unsaved changes.
  function stateSignature() {
    if (stateNode === null) stateNode = module.FS.lookupPath(kStateFolder).node;
    const parts = [];
    for (const name of Object.keys(stateNode.contents).sort()) {
      const node = stateNode.contents[name];
      parts.push(name + ':' + node.id + ':' + node.usedBytes + ':' + node.timestamp);
    }
    return parts.join('\n');
  }

  // A cheap fingerprint of everything on the drive: a save replaces the file's node, a write
  // in place changes its size or time. It is taken at every key wait, so it reads the file
  // system's nodes (what stat reports of them) instead of resolving a path for each file.
  function driveSignature() {
    const parts = [];
    const walk = (folder, path) => {
      for (const name of Object.keys(folder.contents).sort()) {
        const node = folder.contents[name];
        const size = module.FS.isDir(node.mode) ? 0 : node.usedBytes;
        parts.push(path + '/' + name + ':' + node.id + ':' + node.mode + ':' + size + ':' +
                   node.timestamp);
        if (module.FS.isDir(node.mode)) walk(node, path + '/' + name);
      }
    };
    if (driveNode === null) driveNode = module.FS.lookupPath(kDriveFolder).node;
    walk(driveNode, kDriveFolder);
    return parts.join('\n');
  }

  // Each file on the drive with a fingerprint of it, by path: what a take-over compares with the
  // drive as the storage last held it.
  function driveEntries() {
    const entries = new Map();
    const walk = (folder) => {
      for (const name of module.FS.readdir(folder)) {
        if (name === '.' || name === '..') continue;
        const path = folder + '/' + name;
        const stat = module.FS.stat(path);
        if (module.FS.isDir(stat.mode)) {
          walk(path);
        } else {
          entries.set(path, [stat.ino, stat.size, stat.mtime.getTime()].join(':'));
        }
      }
    };
    walk(kDriveFolder);
    walk(kStateFolder);
    return entries;
  }

  function syncStorage(populate) {
    return new Promise((resolve, reject) => {
      module.FS.syncfs(populate, (error) => (error ? reject(error) : resolve()));
    });
  }

  // Writes the drive through to the browser's storage when its files changed since the last
  // time, and refreshes the list of files to download.
  async function persistDrive() {
    // Writing back a drive not yet read would wipe what the storage holds.
    await driveReady;
    const signature = driveSignature();
    if (signature === state.driveSignature) return;
    if (!state.writer) {
      // Kept in this tab only; a take-over stores it.
      state.driveSignature = signature;
      listDriveFiles();
      return;
    }
    await syncStorage(false);
    state.driveSignature = signature;
    state.stateSignature = stateSignature();
    state.loadedEntries = driveEntries();
    ++state.storageSyncs;
    listDriveFiles();
  }

  // Writes the copy of unsaved changes through to the browser's storage when it changed (the
  // storage is written whole, the drive with it).
  async function persistState() {
    await driveReady;
    const signature = stateSignature();
    if (signature === state.stateSignature) return;
    if (state.writer) {
      await syncStorage(false);
      state.loadedEntries = driveEntries();
      state.driveSignature = driveSignature();
      ++state.storageSyncs;
    }
    state.stateSignature = signature;
  }

  // The files of drive C: in the download dialog, each a button that saves it on the user's
  // disk.
  function listDriveFiles() {
    fileList.replaceChildren();
    const names = driveFiles();
    for (const name of names) {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      const size = module.FS.stat(kDriveFolder + '/' + name).size;
      button.textContent = name + ' (' + size.toLocaleString('en') + ' bytes)';
      button.addEventListener('click', () => {
        offerDownload(name, new Blob([module.FS.readFile(kDriveFolder + '/' + name)],
                                     {type: 'application/octet-stream'}));
        setNote('Downloaded C:\\' + name + ' as ' + name + '.');
        fileDialog.close();
      });
      item.append(button);
      fileList.append(item);
    }
    if (names.length === 0) {
      const item = document.createElement('li');
      item.textContent = 'Drive C: holds no files yet: save the font with S first.';
      fileList.append(item);
    }
  }

  function offerDownload(name, blob) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // The name the program's prompt reaches a file by, with why it is not the file's own
  // ('dot': ".FNT" added, 'length': shortened), or null when no name can reach it.
  function driveNameOf(name) {
    const size = module.lengthBytesUTF8(name) + 1;
    const input = module._malloc(size);
    const capacity = size * 2 + 16;
    const output = module._malloc(capacity);
    const change = module._malloc(4);
    try {
      module.stringToUTF8(name, input, size);
      const length = module._kaldir_web_drive_name(input, output, capacity, change);
      if (length < 0) return null;
      const why = ['', 'dot', 'length'][module.HEAP32[change >> 2]];
      return {name: module.UTF8ToString(output, length), why};
    } finally {
      module._free(input);
      module._free(output);
      module._free(change);
    }
  }

  function sameBytes(a, b) {
    return a.length === b.length && a.every((byte, i) => byte === b[i]);
  }

  async function copyOntoDrive(file) {
    // Reading the storage replaces the drive's files, so a copy waits until it has been read.
    await driveReady;
    if (file.size > kMaxUploadBytes) {
      setNote('"' + file.name + '" is ' + (file.size / 1048576).toFixed(1) + ' MiB; drive C: ' +
              'takes files of up to 16 MiB (a font file is 16 KiB). Nothing was copied.');
      return;
    }
    const reachable = driveNameOf(file.name);
    if (reachable === null) {
      setNote('"' + file.name + '" cannot be a DOS file name; rename it first.');
      return;
    }
    const name = reachable.name;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const path = kDriveFolder + '/' + name;
    if (driveFiles().includes(name) && !sameBytes(module.FS.readFile(path), bytes) &&
        !window.confirm('Drive C: has a ' + name + ' already. Replace it with the file from ' +
                        'your disk?')) {
      setNote('C:\\' + name + ' kept as it was.');
      return;
    }
    module.FS.writeFile(path, bytes);
    await persistDrive();
    const why = {
      '': '',
      dot: '"' + file.name + '" has no dot, so the file prompt would look for it with .FNT: ',
      length: '"' + file.name + '" is longer than the file prompt takes (49 characters): ',
    }[reachable.why];
    setNote(why + 'Copied to C:\\' + name + ' (' + bytes.length + ' bytes).' +
            (state.writer ? '' : ' This tab does not store drive C:.'));
  }

  // --- Keys.

  // The program's memory for passing one key name in and its PC keys out, taken once: a key
  // name is a short word or one character (a longer one is none of the program's).
  let keyBuffers = null;
  const kKeyNameBytes = 64;

  // The PC keys (character + 256 * scan code) that a key of the browser stands for; the answer
  // depends on nothing else, so each is asked of the program once.
  const pcKeysByKey = new Map();
  function pcKeysOfKey(key, flags) {
    const known = pcKeysByKey.get(key + '\u0000' + flags);
    if (known !== undefined) return known;
    const keys = askPcKeysOfKey(key, flags);
    if (pcKeysByKey.size < 4096) pcKeysByKey.set(key + '\u0000' + flags, keys);
    return keys;
  }

  function askPcKeysOfKey(key, flags) {
    if (module.lengthBytesUTF8(key) >= kKeyNameBytes) return [];
    if (keyBuffers === null) {
      keyBuffers = {name: module._malloc(kKeyNameBytes), out: module._malloc(kMaxKeysPerEvent * 4)};
    }
    module.stringToUTF8(key, keyBuffers.name, kKeyNameBytes);
    const count = module._kaldir_web_key_codes(keyBuffers.name, flags, keyBuffers.out,
                                               kMaxKeysPerEvent);
    return Array.from(module.HEAP32.subarray(keyBuffers.out >> 2, (keyBuffers.out >> 2) + count));
  }

  function pcKeysOf(event) {
    const flags = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.metaKey ? 4 : 0) |
                  (event.getModifierState && event.getModifierState('AltGraph') ? 8 : 0) |
                  (event.shiftKey ? 16 : 0);
    return pcKeysOfKey(event.key, flags);
  }

  // Hands PC keys to the program, waking it if it waits for one.
  function deliverKeys(keys, handledAt) {
    if (state.pendingKeyDownAt === null) state.pendingKeyDownAt = handledAt;
    state.keys.push(...keys);
    if (state.keyWaiter !== null) {
      const wake = state.keyWaiter;
      state.keyWaiter = null;
      state.waiting = false;
      wake(state.keys.shift());
    }
  }

  function onKeyDown(event) {
    const handledAt = performance.now();
    if (!state.running || module === null || event.isComposing) return;
    const keys = pcKeysOf(event);
    if (keys.length === 0) return;  // the browser's own key (Shift+Tab leaves the canvas)
    event.preventDefault();
    if (state.pendingKeyDownAt === null && state.keyDeliveries.length < 10000) {
      state.keyDeliveries.push(handledAt - event.timeStamp);
    }
    deliverKeys(keys, handledAt);
  }

  // The row of on-screen keys, for a device without a keyboard (a touch screen and no mouse):
  // each button gives the program the key a keyboard would.
  function showTouchKeysWhereNeeded() {
    const touchOnly = window.matchMedia('(hover: none) and (pointer: coarse)');
    const update = () => {
      touchKeys.hidden = !touchOnly.matches;
      fitCanvas();
    };
    touchOnly.addEventListener('change', update);
    update();
    touchKeys.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-key]');
      if (button === null || !state.running || module === null) return;
      deliverKeys(pcKeysOfKey(button.dataset.key, 0), performance.now());
    });
  }

  // Gives the program its next key through `wake` when there is one (-2 for a `timeout` of 0,
  // which takes none); else the program waits, its stack unwound, until deliverKeys hands it the
  // next key or `timeout` milliseconds (when above 0) have passed, which gives -2.
  function giveKey(fontPointer, timeout, wake) {
    notePreviewFont(fontPointer);
    if (timeout === 0) {
      wake(-2);
      return;
    }
    if (state.keys.length > 0) {
      wake(state.keys.shift());
      return;
    }
    let timer = null;
    const waiter = (key) => {
      clearTimeout(timer);
      wake(key);
    };
    if (timeout > 0) {
      timer = setTimeout(() => {
        if (state.keyWaiter !== waiter) return;
        state.keyWaiter = null;
        state.waiting = false;
        wake(-2);
      }, timeout);
    }
    state.waiting = true;
    state.keyWaiter = waiter;
    notifyIdle();
  }

  function notifyIdle() {
    const waiters = state.idleWaiters;
    state.idleWaiters = [];
    for (const resolve of waiters) resolve();
  }

  // --- What the program calls.

  const page = {
    // Waits at most `timeout` milliseconds for a key (-1: without end; 0: takes none), and then
    // answers -2; `unsaved` tells whether the font has changes not saved.
    // Draws the picture and gives the program its next key through `wake` (or -2 once `timeout`
    // milliseconds have passed without one; at once for 0): at once when a key is there and
    // nothing is to be stored, else when it can.
    waitKey(rgbaPointer, rectanglesPointer, rectangleCount, fontPointer, timeout, unsaved, wake) {
      state.unsaved = Boolean(unsaved);
      if (state.firstPictureAt === null) performance.mark('kaldir-first-wait');
      if (driveIsReady && driveSignature() === state.driveSignature) {
        // Nothing on the drive to keep: the picture goes on the canvas at once, in the
        // program's call. The copy of unsaved changes is stored after it.
        if (rectangleCount > 0) drawPicture(rgbaPointer, rectanglesPointer, rectangleCount);
        if (stateSignature() === state.stateSignature) {
          giveKey(fontPointer, timeout, wake);
          return;
        }
        (async () => {
          try {
            await persistState();
          } catch (error) {
            setNote('The copy of unsaved changes could not be stored in the browser: ' + error);
          }
          giveKey(fontPointer, timeout, wake);
        })();
        return;
      }
      (async () => {
        if (driveIsReady) {
          // A save is in the browser's storage before the screen that reports it is shown.
          try {
            await persistDrive();
          } catch (error) {
            setNote('Drive C: could not be stored in the browser: ' + error);
          }
          if (rectangleCount > 0) drawPicture(rgbaPointer, rectanglesPointer, rectangleCount);
        } else {
          // Before its first key the program has written nothing to keep.
          if (rectangleCount > 0) drawPicture(rgbaPointer, rectanglesPointer, rectangleCount);
          await driveReady;
        }
        giveKey(fontPointer, timeout, wake);
      })();
    },

    // Whether this tab stores drive C: and the copy of unsaved changes.
    stores() {
      return state.writer;
    },

    // Asks `question` in the page's dialog with a button for each of `choices`: the index of the
    // one taken, Enter taking `enter` (its button has the focus) and Esc `escape`.
    ask(question, choices, enter, escape) {
      if (typeof questionDialog.showModal !== 'function') return Promise.resolve(-1);
      state.questions.push(question);
      questionText.textContent = question;
      questionChoices.replaceChildren();
      return new Promise((answer) => {
        let chosen = escape;
        choices.forEach((choice, index) => {
          const button = document.createElement('button');
          button.type = 'button';
          button.textContent = choice;
          button.addEventListener('click', () => {
            chosen = index;
            questionDialog.close();
          });
          questionChoices.append(button);
        });
        questionDialog.addEventListener('close', () => {
          canvas.focus();
          answer(chosen);
        }, {once: true});
        questionDialog.showModal();
        questionChoices.children[enter]?.focus();
      });
    },

    write(text, isError) {
      // The clear-screen sequence of a terminal empties the text; carriage returns go.
      const clear = text.lastIndexOf('\x1b[2J');
      if (clear >= 0) {
        consoleText.textContent = '';
        text = text.slice(clear + 4).replace(/^\x1b\[H/, '');
      }
      consoleText.textContent += text.replace(/\x1b\[[0-9;]*[A-Za-z]/g, '').replace(/\r/g, '');
      if (isError) console.error(text);
      fitCanvas();
    },
  };

  // --- Running the program.

  async function runProgram() {
    state.running = true;
    state.exitCode = null;
    state.keys = [];
    ++state.runs;
    ended.hidden = true;
    consoleText.textContent = '';
    fitCanvas();
    canvas.focus();
    let exitCode = null;
    try {
      exitCode = await module.ccall('kaldir_web_run', 'number', ['string', 'string'],
                                    [kDriveFolder, kStateFolder], {async: true});
    } catch (error) {
      state.error = String(error);
      page.write('\nThe program stopped: ' + error + '\n', true);
    }
    state.running = false;
    state.waiting = false;
    state.unsaved = false;  // what was not saved is kept in the copy
    state.exitCode = exitCode;
    try {
      await persistDrive();
      await persistState();
    } catch (error) {
      setNote('Drive C: could not be stored in the browser: ' + error);
    }
    ended.hidden = false;
    fitCanvas();
    document.getElementById('start-again').focus();
    notifyIdle();
  }

  // Each page holds its own copy of drive C: and writes all of it back to the one storage, so two
  // pages writing at once would undo each other's saves: only the tab that holds the lock writes,
  // and another says so and offers to take over, telling the writer to stop first.
  let releaseDrive = null;  // lets the lock go
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(kDriveLock) : null;

  function becomeWriter() {
    state.writer = true;
    takeOver.hidden = true;
    return new Promise((release) => { releaseDrive = release; });  // held until handed over
  }

  // Settles once this tab knows whether it stores drive C:.
  function claimDrive() {
    if (!navigator.locks) {
      state.writer = true;  // no way to tell other tabs apart: the page writes as it always did
      return Promise.resolve();
    }
    return new Promise((answer) => {
      navigator.locks.request(kDriveLock, {ifAvailable: true}, (lock) => {
        answer();
        if (lock === null) {
          setNote('KALDIR is open in another tab, which stores drive C:; saves in this tab are ' +
                  'not stored. Take over to store them here instead.');
          takeOver.hidden = false;
          fitCanvas();
          return undefined;
        }
        return becomeWriter();
      });
    });
  }

  async function takeOverDrive() {
    takeOver.disabled = true;
    if (channel) channel.postMessage({type: 'take-over'});
    await new Promise((granted) => {
      navigator.locks.request(kDriveLock, () => {
        granted();
        return becomeWriter();
      });
    });
    // What the other tab stored last is the drive now, with the files this tab saved since the
    // storage last held its drive on top.
    const saved = [];
    for (const [path, fingerprint] of driveEntries()) {
      if (state.loadedEntries.get(path) !== fingerprint) saved.push([path, module.FS.readFile(path)]);
    }
    try {
      await syncStorage(true);
    } catch (error) {
      setNote('Drive C: could not be read from the browser: ' + error);
    }
    for (const [path, bytes] of saved) module.FS.writeFile(path, bytes);
    state.driveSignature = '';
    try {
      await persistDrive();
    } catch (error) {
      setNote('Drive C: could not be stored in the browser: ' + error);
    }
    listDriveFiles();
    takeOver.disabled = false;
    setNote('This tab stores drive C: now; the other tab no longer does.');
    fitCanvas();
  }

  if (channel) {
    channel.onmessage = async (event) => {
      if (!event.data || event.data.type !== 'take-over' || !state.writer) return;
      // Stores what it has, once more, then stops and lets the lock go.
      try {
        await persistDrive();
      } catch (error) {
        setNote('Drive C: could not be stored in the browser: ' + error);
      }
      state.writer = false;
      if (releaseDrive) releaseDrive();
      releaseDrive = null;
      setNote('Another tab took over drive C:; saves in this tab are no longer stored.');
      takeOver.hidden = false;
      fitCanvas();
    };
  }

  // The program's fsync writes the whole drive to the browser's storage too (emscripten's
  // IDBFS): in a tab that does not hold the drive, that write is left out like any other.
  function keepStorageToWriter() {
    const idbfs = module.FS.filesystems.IDBFS;
    const syncfs = idbfs.syncfs;
    idbfs.syncfs = (mount, populate, done) => {
      if (!populate && !state.writer) {
        done(null);
        return;
      }
      syncfs.call(idbfs, mount, populate, done);
    };
  }

  // Settles once drive C: holds what the browser's storage kept of it.
  let driveReady = null;
  let driveIsReady = false;

  // The program starts at once and draws its first screen while drive C: is read from the
  // browser's storage: it reaches no file before its first key, and it gets no key before the
  // drive is there (its first key wait waits for it).
  function start() {
    keepStorageToWriter();
    module.FS.mkdir(kDriveFolder);
    module.FS.mount(module.FS.filesystems.IDBFS, {}, kDriveFolder);
    module.FS.mkdir(kStateFolder);
    module.FS.mount(module.FS.filesystems.IDBFS, {}, kStateFolder);
    driveReady = claimDrive().then(() => syncStorage(true)).catch(() => {
      setNote('The browser\'s storage is not available; files last only while the page is open.');
    }).then(() => {
      state.driveSignature = driveSignature();
      state.stateSignature = stateSignature();
      state.loadedEntries = driveEntries();
      driveIsReady = true;
      listDriveFiles();
    });
    runProgram();
  }

  // --- The preview of the fonts in memory.

  const kPreviewScale = 2;
  const kPreviewMaxLength = 80;  // characters of text, as the field takes them
  const kPreviewSample = 'Blåbærsyltetøy på Ærø: æ ø å Æ Ø Å';
  // The font as it stood at the last key wait, kept here so that the preview outlives a run.
  const previewFont = new Uint8Array(kFontImageSize);
  let previewBuffers = null;  // in the program's memory: the font, the text, the pixels
  let previewPending = false;

  function setUpPreview() {
    previewInput.value = remembered('preview-text') ?? kPreviewSample;
    previewInput.addEventListener('input', () => {
      remember('preview-text', previewInput.value);
      schedulePreview();
    });
    window.addEventListener('resize', schedulePreview);
  }

  // Takes the font from the program's memory at a key wait, when it changed.
  function notePreviewFont(fontPointer) {
    if (!fontPointer) return;
    const live = new Uint32Array(module.HEAPU8.buffer, fontPointer, kFontImageSize / 4);
    const kept = new Uint32Array(previewFont.buffer);
    let same = state.previews > 0;
    for (let i = 0; same && i < live.length; ++i) same = live[i] === kept[i];
    if (same) return;
    kept.set(live);
    schedulePreview();
  }

  function schedulePreview() {
    if (previewPending || module === null) return;
    previewPending = true;
    requestAnimationFrame(() => {
      previewPending = false;
      drawPreview();
    });
  }

  // Draws the text in both fonts through the program's own glyph reader, as many glyphs a row
  // as fit the page.
  function drawPreview() {
    if (previewBuffers === null) {
      const pixels = kPreviewMaxLength * 20 * 16 * 4;  // room for the text in rows of any length
      previewBuffers = {font: module._malloc(kFontImageSize), text: module._malloc(4 * 256 + 1),
                        pixels: module._malloc(pixels), capacity: pixels};
    }
    module.HEAPU8.set(previewFont, previewBuffers.font);
    const text = previewInput.value.slice(0, kPreviewMaxLength);
    module.stringToUTF8(text, previewBuffers.text, 4 * 256 + 1);
    const room = Math.max(1, previewInput.parentElement.clientWidth);
    [['Header', 12], ['Text', 20]].forEach(([name, glyphWidth], font) => {
      const columns = Math.max(1, Math.floor(room / (glyphWidth * kPreviewScale)));
      const size = module._kaldir_web_preview(previewBuffers.font, previewBuffers.text, font,
                                              columns, previewBuffers.pixels,
                                              previewBuffers.capacity);
      const width = size < 0 ? 0 : size & 0xffff;
      const height = size < 0 ? 0 : size >> 16;
      const target = previewCanvases[font];
      target.width = Math.max(1, width);
      target.height = Math.max(1, height);
      target.style.width = target.width * kPreviewScale + 'px';
      const image = new ImageData(target.width, target.height);
      const ink = module.HEAPU8.subarray(previewBuffers.pixels,
                                         previewBuffers.pixels + width * height);
      // Opaque white paper, black ink: every byte 255, then the ink's colour bytes 0.
      image.data.fill(255);
      for (let i = 0; i < ink.length; ++i) {
        if (ink[i]) image.data.fill(0, 4 * i, 4 * i + 3);
      }
      target.getContext('2d').putImageData(image, 0, 0);
      target.setAttribute('aria-label', text === '' ? 'No text' :
                          '"' + text + '" in the ' + name + ' font of the editor');
    });
    previewEmpty.hidden = previewFont.some((byte) => byte !== 0);
    ++state.previews;
  }

  // --- Offline: a service worker keeps the page's files once it has been opened (where the
  // browser allows one: over HTTPS or on this machine).

  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('kaldir-sw.js').catch(() => {
      // Without it the page works as before, only not offline.
    });
  }

  canvas.addEventListener('keydown', onKeyDown);
  // Closing or reloading the page while the font has changes not saved asks first (the copy
  // kept in the browser's storage brings them back on the next visit all the same).
  window.addEventListener('beforeunload', (event) => {
    if (!state.unsaved) return;
    event.preventDefault();
    event.returnValue = '';
  });
  canvas.addEventListener('mousedown', () => canvas.focus());
  window.addEventListener('resize', fitCanvas);
  document.getElementById('start-again').addEventListener('click', () => runProgram());
  takeOver.addEventListener('click', () => takeOverDrive());
  document.getElementById('open-file').addEventListener('click', () => openInput.click());
  openInput.addEventListener('change', async () => {
    for (const file of Array.from(openInput.files)) await copyOntoDrive(file);
    openInput.value = '';
    canvas.focus();
  });
  // Download: a dialog over the page (the screen stays where it is) with the drive's files.
  downloadButton.addEventListener('click', () => {
    if (module !== null && driveIsReady) listDriveFiles();
    fileDialog.showModal();
  });
  byId('files-close').addEventListener('click', () => fileDialog.close());
  fileDialog.addEventListener('close', () => downloadButton.focus());
  // Picture: the screen as a PNG, numbered as the window numbers its pictures, and a word
  // on what it was saved as.
  byId('picture').addEventListener('click', () => {
    const name = 'kaldir-screen-' + String(++state.pictureFiles).padStart(3, '0') + '.png';
    canvas.toBlob((blob) => {
      offerDownload(name, blob);
      setNote('Saved the screen as ' + name + ' in your downloads.');
    }, 'image/png');
  });
  // The help is open on a first visit and stays as the user last left it.
  if (remembered('help') === 'closed') help.open = false;
  help.addEventListener('toggle', () => remember('help', help.open ? 'open' : 'closed'));
  showTouchKeysWhereNeeded();
  setUpPreview();
  fitCanvas();

  // The glue of the build the page chose (window.kaldirProgram, in index.html); it takes the
  // program compiled there.
  function loadProgram() {
    state.build = window.kaldirProgram.build;
    const script = document.createElement('script');
    script.src = state.build + '.js';
    script.onload = () => performance.mark('kaldir-glue-run');
    document.body.append(script);
  }

  function instantiateProgram(imports, receiveInstance) {
    window.kaldirProgram.compiled
        .then((compiled) => WebAssembly.instantiate(compiled, imports).then((instance) => {
          performance.mark('kaldir-instantiated');
          receiveInstance(instance, compiled);
        }))
        .catch((error) => {
          state.error = String(error);
          page.write('The program could not be loaded: ' + error + '\n', true);
        });
    return {};
  }

  // For tests and the curious: the page's state, and a promise that settles once the program
  // waits for a key with none left to read (or has ended).
  window.kaldir = {
    state,
    whenIdle() {
      if (!state.running || (state.waiting && state.keys.length === 0)) return Promise.resolve();
      return new Promise((resolve) => state.idleWaiters.push(resolve));
    },
    driveFiles: () => driveFiles(),
    stateFiles: () => module.FS.readdir(kStateFolder).filter((name) => !name.startsWith('.')),
    readDriveFile: (name) => Array.from(module.FS.readFile(kDriveFolder + '/' + name)),
  };

  performance.mark('kaldir-page-set-up');
  return {
    kaldirPage: page,
    instantiateWasm: instantiateProgram,
    print: (text) => page.write(text + '\n', false),
    printErr: (text) => console.error(text),
    onRuntimeInitialized() {
      module = this;
      performance.mark('kaldir-started');
      start();
    },
  };
})();
