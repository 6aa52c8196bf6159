// The page around the browser build of KALDIR: the canvas, the keys, drive C: in the browser's
// storage, the file buttons and the console text. The program itself (kaldir-web.js and .wasm)
// only asks this page for keys, hands it pictures and writes console text through
// Module.kaldirPage.
'use strict';

var Module = (function () {
  // Where drive C: lives in the program's file system; IDBFS keeps it in IndexedDB.
  const kDriveFolder = '/drive-c';
  const kWidth = 640;
  const kHeight = 480;
  const kMaxKeysPerEvent = 16;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const consoleText = document.getElementById('console');
  const note = document.getElementById('note');
  const fileList = document.getElementById('files');
  const ended = document.getElementById('ended');
  const openInput = document.getElementById('open-input');

  // What the page knows of the running program; tests read it through window.kaldir.
  const state = {
    running: false,
    runs: 0,
    exitCode: null,
    keys: [],            // PC keys not yet read: character + 256 * scan code
    keyWaiter: null,     // resolves the program's wait for a key
    waiting: false,      // the program is waiting for a key and has none
    idleWaiters: [],
    firstPictureAt: null,
    pictures: 0,
    pendingKeyDownAt: null,  // when the page got the first key since the last picture
    keyLatencies: [],        // the page's keydown handler to changed canvas, in milliseconds
    keyDeliveries: [],       // the browser's keydown time stamp to the page's handler
    driveSignature: '',      // the drive's files as last written to the browser's storage
    storageSyncs: 0,
    build: null,             // the build of the program the page runs
    error: null,
  };

  let module = null;  // the emscripten Module, once the program is loaded

  function setNote(text) {
    note.textContent = text;
  }

  // The largest whole-number scale at which the picture fits beside the bar and the text.
  function fitCanvas() {
    const used = document.getElementById('bar').offsetHeight + consoleText.offsetHeight +
                 (ended.hidden ? 0 : ended.offsetHeight) + (fileList.hidden ? 0 : fileList.offsetHeight);
    const scale = Math.max(1, Math.floor(Math.min(window.innerWidth / kWidth,
                                                  (window.innerHeight - used) / kHeight)));
    canvas.style.width = kWidth * scale + 'px';
    canvas.style.height = kHeight * scale + 'px';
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
    if (state.firstPictureAt === null) state.firstPictureAt = now;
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
    await syncStorage(false);
    state.driveSignature = signature;
    ++state.storageSyncs;
    listDriveFiles();
  }

  function listDriveFiles() {
    fileList.replaceChildren();
    const names = driveFiles();
    for (const name of names) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = '#';
      link.textContent = name;
      link.addEventListener('click', (event) => {
        event.preventDefault();
        offerDownload(name, new Blob([module.FS.readFile(kDriveFolder + '/' + name)],
                                     {type: 'application/octet-stream'}));
      });
      item.append(link);
      fileList.append(item);
    }
    if (names.length === 0) {
      const item = document.createElement('li');
      item.textContent = 'Drive C: is empty.';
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

  // The name the program's prompt reaches a file by, or null when it cannot reach it.
  function driveNameOf(name) {
    const size = module.lengthBytesUTF8(name) + 1;
    const input = module._malloc(size);
    const output = module._malloc(size * 2 + 8);
    try {
      module.stringToUTF8(name, input, size);
      const length = module._kaldir_web_drive_name(input, output, size * 2 + 8);
      return length < 0 ? null : module.UTF8ToString(output, length);
    } finally {
      module._free(input);
      module._free(output);
    }
  }

  function sameBytes(a, b) {
    return a.length === b.length && a.every((byte, i) => byte === b[i]);
  }

  async function copyOntoDrive(file) {
    // Reading the storage replaces the drive's files, so a copy waits until it has been read.
    await driveReady;
    const name = driveNameOf(file.name);
    if (name === null) {
      setNote('"' + file.name + '" cannot be a DOS file name; rename it first.');
      return;
    }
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
    setNote('Copied to C:\\' + name + ' (' + bytes.length + ' bytes).');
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

  function onKeyDown(event) {
    const handledAt = performance.now();
    if (!state.running || module === null || event.isComposing) return;
    const keys = pcKeysOf(event);
    if (keys.length === 0) return;  // the browser's own key
    event.preventDefault();
    if (state.pendingKeyDownAt === null) {
      state.pendingKeyDownAt = handledAt;
      if (state.keyDeliveries.length < 10000) state.keyDeliveries.push(handledAt - event.timeStamp);
    }
    state.keys.push(...keys);
    if (state.keyWaiter !== null) {
      const wake = state.keyWaiter;
      state.keyWaiter = null;
      wake();
    }
  }

  function notifyIdle() {
    const waiters = state.idleWaiters;
    state.idleWaiters = [];
    for (const resolve of waiters) resolve();
  }

  // --- What the program calls.

  const page = {
    async waitKey(rgbaPointer, rectanglesPointer, rectangleCount) {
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
      while (state.keys.length === 0) {
        state.waiting = true;
        notifyIdle();
        await new Promise((resolve) => { state.keyWaiter = resolve; });
        state.waiting = false;
      }
      return state.keys.shift();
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
      exitCode = await module.ccall('kaldir_web_run', 'number', ['string'], [kDriveFolder],
                                    {async: true});
    } catch (error) {
      state.error = String(error);
      page.write('\nThe program stopped: ' + error + '\n', true);
    }
    state.running = false;
    state.waiting = false;
    state.exitCode = exitCode;
    try {
      await persistDrive();
    } catch (error) {
      setNote('Drive C: could not be stored in the browser: ' + error);
    }
    ended.hidden = false;
    fitCanvas();
    document.getElementById('start-again').focus();
    notifyIdle();
  }

  // Each page holds its own copy of drive C: and writes all of it back to the one storage, so two
  // pages open at once would undo each other's saves: the second one says so.
  function warnOfOtherPages() {
    if (!navigator.locks) return;
    navigator.locks.request('kaldir-drive-c', {ifAvailable: true}, (lock) => {
      if (lock === null) {
        setNote('KALDIR is open in another tab: saves there and here overwrite each other\'s ' +
                'drive C:. Close one of them.');
        return undefined;
      }
      return new Promise(() => {});  // held as long as the page lives
    });
  }

  // Settles once drive C: holds what the browser's storage kept of it.
  let driveReady = null;
  let driveIsReady = false;

  // The program starts at once and draws its first screen while drive C: is read from the
  // browser's storage: it reaches no file before its first key, and it gets no key before the
  // drive is there (its first key wait waits for it).
  function start() {
    warnOfOtherPages();
    module.FS.mkdir(kDriveFolder);
    module.FS.mount(module.FS.filesystems.IDBFS, {}, kDriveFolder);
    driveReady = syncStorage(true).catch(() => {
      setNote('The browser\'s storage is not available; files last only while the page is open.');
    }).then(() => {
      state.driveSignature = driveSignature();
      driveIsReady = true;
      listDriveFiles();
    });
    runProgram();
  }

  canvas.addEventListener('keydown', onKeyDown);
  canvas.addEventListener('mousedown', () => canvas.focus());
  window.addEventListener('resize', fitCanvas);
  document.getElementById('start-again').addEventListener('click', () => runProgram());
  document.getElementById('open-file').addEventListener('click', () => openInput.click());
  openInput.addEventListener('change', async () => {
    for (const file of Array.from(openInput.files)) await copyOntoDrive(file);
    openInput.value = '';
    canvas.focus();
  });
  document.getElementById('download').addEventListener('click', (event) => {
    fileList.hidden = !fileList.hidden;
    event.currentTarget.setAttribute('aria-expanded', String(!fileList.hidden));
    if (!fileList.hidden) listDriveFiles();
    fitCanvas();
  });
  document.getElementById('picture').addEventListener('click', () => {
    canvas.toBlob((blob) => offerDownload('kaldir-screen.png', blob), 'image/png');
    canvas.focus();
  });
  fitCanvas();

  // The glue of the build the page chose (window.kaldirProgram, in index.html); it takes the
  // program compiled there.
  function loadProgram() {
    state.build = window.kaldirProgram.build;
    const script = document.createElement('script');
    script.src = state.build + '.js';
    document.body.append(script);
  }

  function instantiateProgram(imports, receiveInstance) {
    window.kaldirProgram.compiled
        .then((compiled) => WebAssembly.instantiate(compiled, imports)
            .then((instance) => receiveInstance(instance, compiled)))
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
    readDriveFile: (name) => Array.from(module.FS.readFile(kDriveFolder + '/' + name)),
  };

  loadProgram();

  return {
    kaldirPage: page,
    instantiateWasm: instantiateProgram,
    print: (text) => page.write(text + '\n', false),
    printErr: (text) => console.error(text),
    onRuntimeInitialized() {
      module = this;
      start();
    },
  };
})();
