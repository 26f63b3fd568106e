/**
 * @file library_vemra.js  The JavaScript half of the browser backend (web_backend.cpp):
 * the few functions the C++ side calls, each documented where it is declared, and the
 * page events that become the game's messages. Linked into vemraball.js with
 * --js-library.
 *
 *   webInstall            pointer and touch on the canvas, page lifecycle, audio unlock
 *   webPresent            one RGBA frame onto the canvas
 *   webAudio*             the wave-output device on Web Audio
 *   webProgramState       tells the page that the program runs or has ended
 *   webGame*              tells the page of each game started and finished
 *   webWatchState         tells the page what is being watched (Module.onWatchState)
 *
 * What it adds to Module for the page (web/site/vemraball-page.js):
 *   Module.webStorage     loads the data folder from IndexedDB, tells when writes settled
 *   Module.webAudio       the audio device's state (its queue, its volume), for the tests
 *   Module.webInput       the last stylus message posted, for the tests
 */

mergeInto(LibraryManager.library, {
  // --- files: the data folder, written through to IndexedDB ---------------------------

  /**
   * The game's data folder lives in the memory file system at /data. Every change the
   * game makes there (a file written and closed, a rename, a delete) is written through
   * to IndexedDB, one record per file, in the order the changes were made; each record is
   * replaced whole, so a file in storage is always one the game wrote completely.
   *
   * IndexedDB is asynchronous, and a page that is being closed or reloaded may go before
   * its transaction commits (the settings are written exactly then, at the program's end).
   * So each change also goes, in the same moment and synchronously, into a small journal
   * in localStorage, which is cleared once IndexedDB holds the change: the change has
   * reached storage before the page can be killed. load() fills /data from IndexedDB with
   * the journal laid over it (each start, as another tab may have changed the files), and
   * writes a journal left behind by a killed page into IndexedDB.
   */
  $WebStorage__deps: ['$FS'],
  $WebStorage__postset: 'WebStorage.install(); Module["webStorage"] = WebStorage;',
  $WebStorage: {
    folder: '/data',
    dbName: 'vemraball',
    store: 'files',
    db: null,
    loading: false,
    journalKey: 'vemraball-unsaved-files',
    batch: null,
    pending: 0,
    waiters: [],
    failures: 0,

    install: function() {
      try { FS.mkdir(WebStorage.folder); } catch (e) { /* exists */ }
      var close = FS.close, rename = FS.rename, unlink = FS.unlink;
      FS.close = function(stream) {
        var path = stream.path;
        var written = (stream.flags & 3) !== 0; // O_WRONLY or O_RDWR
        var result = close.apply(FS, arguments);
        if (written) WebStorage.changed(path);
        return result;
      };
      FS.rename = function(from, to) {
        var result = rename.apply(FS, arguments);
        WebStorage.changed(from);
        WebStorage.changed(to);
        return result;
      };
      FS.unlink = function(path) {
        var result = unlink.apply(FS, arguments);
        WebStorage.changed(path);
        return result;
      };
    },

    /** The journal: file name -> base64 of its bytes, or null for a deleted file. */
    readJournal: function() {
      try {
        var text = localStorage.getItem(WebStorage.journalKey);
        var journal = text ? JSON.parse(text) : {};
        return journal && typeof journal === 'object' ? journal : {};
      } catch (e) {
        return {};
      }
    },

    writeJournal: function(journal) {
      try {
        if (Object.keys(journal).length === 0) localStorage.removeItem(WebStorage.journalKey);
        else localStorage.setItem(WebStorage.journalKey, JSON.stringify(journal));
      } catch (e) { /* no localStorage: IndexedDB alone */ }
    },

    toBase64: function(buffer) {
      var bytes = new Uint8Array(buffer), text = '';
      for (var i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
      return btoa(text);
    },

    fromBase64: function(text) {
      var raw = atob(text), bytes = new Uint8Array(raw.length);
      for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
      return bytes.buffer;
    },

    /** Folders of the data folder whose files are kept too (one level: the game's replays). */
    subfolders: ['replays'],

    /** The record name of a path in the data folder ("svemra.dat", "replays/last.vbr"),
     *  or null for other paths. */
    nameOf: function(path) {
      if (typeof path !== 'string') return null;
      var prefix = WebStorage.folder + '/';
      if (path.indexOf(prefix) !== 0) return null;
      var name = path.substring(prefix.length);
      var parts = name.split('/');
      if (parts.length === 1) return name ? name : null;
      return parts.length === 2 && WebStorage.subfolders.indexOf(parts[0]) >= 0 && parts[1] &&
             parts[1] !== '.' && parts[1] !== '..' ? name : null;
    },

    /** Removes the files of the data folder and of its kept subfolders. */
    clearFolder: function() {
      var folder = WebStorage.folder;
      FS.readdir(folder).forEach(function(name) {
        if (name === '.' || name === '..') return;
        var path = folder + '/' + name;
        if (FS.isDir(FS.lookupPath(path).node.mode)) {
          FS.readdir(path).forEach(function(inner) {
            if (inner !== '.' && inner !== '..') FS.unlink(path + '/' + inner);
          });
        } else {
          FS.unlink(path);
        }
      });
      WebStorage.subfolders.forEach(function(name) {
        try { FS.mkdir(folder + '/' + name); } catch (e) { /* exists */ }
      });
    },

    open: function() {
      if (WebStorage.db) return Promise.resolve(WebStorage.db);
      return new Promise(function(resolve, reject) {
        if (typeof indexedDB === 'undefined') { reject(new Error('no IndexedDB')); return; }
        var request = indexedDB.open(WebStorage.dbName, 1);
        request.onupgradeneeded = function() { request.result.createObjectStore(WebStorage.store); };
        request.onsuccess = function() {
          WebStorage.db = request.result;
          // Another tab's newer version of the page may need the database.
          WebStorage.db.onversionchange = function() { WebStorage.db.close(); WebStorage.db = null; };
          resolve(WebStorage.db);
        };
        request.onerror = function() { reject(request.error); };
      });
    },

    /** Replaces the files of /data with those in storage. Resolves in any case: without
     *  storage the game starts with what it has (no files at first). */
    load: function() {
      return WebStorage.settled().then(WebStorage.open).then(function(db) {
        return new Promise(function(resolve, reject) {
          var records = {};
          var tx = db.transaction(WebStorage.store, 'readonly');
          var cursor = tx.objectStore(WebStorage.store).openCursor();
          cursor.onsuccess = function() {
            var c = cursor.result;
            if (!c) return;
            records[c.key] = c.value;
            c.continue();
          };
          tx.oncomplete = function() { resolve(records); };
          tx.onerror = tx.onabort = function() { reject(tx.error); };
        });
      }).catch(function() {
        // No IndexedDB here (or it failed): the journal alone keeps the files.
        WebStorage.failures++;
        return {};
      }).then(function(records) {
        // A journal left behind: changes newer than what IndexedDB holds.
        var journal = WebStorage.readJournal();
        Object.keys(journal).forEach(function(name) {
          if (journal[name] === null) delete records[name];
          else records[name] = WebStorage.fromBase64(journal[name]);
          if (WebStorage.db) WebStorage.queue(name, journal[name] === null ? null : records[name], journal[name]);
        });
        // Copies of what storage holds are no changes to write back.
        WebStorage.loading = true;
        try {
          WebStorage.clearFolder();
          Object.keys(records).forEach(function(name) {
            var path = WebStorage.folder + '/' + name;
            if (WebStorage.nameOf(path) !== null) FS.writeFile(path, new Uint8Array(records[name]));
          });
        } finally {
          WebStorage.loading = false;
        }
        return true;
      });
    },

    /** A file of the data folder changed: its record now holds what the file holds, or is
     *  deleted with the file. The changes of one task of the page (the settings' new file
     *  written, then renamed over the old one) go to storage in one transaction, which
     *  starts before the task ends and commits as soon as it can, so that it goes through
     *  even when the page is being hidden or unloaded. */
    changed: function(path) {
      var name = WebStorage.nameOf(path);
      if (name === null || WebStorage.loading) return;
      var bytes = null;
      try {
        var node = FS.lookupPath(path).node;
        if (FS.isFile(node.mode)) bytes = FS.readFile(path).slice().buffer;
      } catch (e) { /* deleted */ }
      var text = bytes ? WebStorage.toBase64(bytes) : null;
      var journal = WebStorage.readJournal();
      journal[name] = text;
      WebStorage.writeJournal(journal);
      if (WebStorage.db) WebStorage.queue(name, bytes, text);
    },

    /** Adds a change to the transaction of this task (`text`: the journal's entry). */
    queue: function(name, bytes, text) {
      if (!WebStorage.batch) {
        WebStorage.batch = new Map();
        WebStorage.pending++;
        Promise.resolve().then(WebStorage.flush);
      }
      WebStorage.batch.delete(name); // the latest change of a name goes last
      WebStorage.batch.set(name, { bytes: bytes, text: text });
    },

    flush: function() {
      var batch = WebStorage.batch;
      WebStorage.batch = null;
      var done = function(ok) {
        if (ok) {
          // IndexedDB holds these changes: their journal entries go, unless changed since.
          var journal = WebStorage.readJournal();
          batch.forEach(function(change, name) {
            if (name in journal && journal[name] === change.text) delete journal[name];
          });
          WebStorage.writeJournal(journal);
        } else {
          WebStorage.failures++;
        }
        if (--WebStorage.pending > 0) return;
        var waiters = WebStorage.waiters;
        WebStorage.waiters = [];
        waiters.forEach(function(resolve) { resolve(); });
      };
      var tx;
      try {
        tx = WebStorage.db.transaction(WebStorage.store, 'readwrite', { durability: 'strict' });
        var store = tx.objectStore(WebStorage.store);
        batch.forEach(function(change, name) {
          if (change.bytes) store.put(change.bytes, name); else store.delete(name);
        });
      } catch (e) {
        done(false);
        return;
      }
      tx.oncomplete = function() { done(true); };
      tx.onerror = tx.onabort = function() { done(false); };
      if (tx.commit) tx.commit();
    },

    /** Resolves once every change made so far is in storage (or has failed). */
    settled: function() {
      if (WebStorage.pending === 0) return Promise.resolve();
      return new Promise(function(resolve) { WebStorage.waiters.push(resolve); });
    },
  },

  // --- display ---------------------------------------------------------------------

  $WebDisplay: { context: null, image: null, shown: false },

  /** Puts one frame of width x height RGBA pixels (at `rgba` in the module's memory) on
   *  the canvas. The canvas keeps the game's size; CSS scales it up by whole pixels. The
   *  picture is handed to the canvas straight from the module's memory, without a copy of
   *  its own; the view is made again when the memory has grown (its old buffer is gone). */
  webPresent__deps: ['$WebDisplay'],
  webPresent: function(rgba, width, height) {
    var canvas = Module['canvas'];
    if (!canvas) return;
    if (!WebDisplay.context || WebDisplay.context.canvas !== canvas) {
      WebDisplay.context = canvas.getContext('2d', { alpha: false });
      WebDisplay.image = null;
    }
    var image = WebDisplay.image;
    if (!image || image.width !== width || image.height !== height ||
        image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba) {
      WebDisplay.image = image = new ImageData(
        new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
    }
    WebDisplay.context.putImageData(image, 0, 0);
    if (!WebDisplay.shown) {
      // The time from navigation to the first game frame, for the page's benchmark.
      WebDisplay.shown = true;
      if (typeof performance !== 'undefined' && performance.mark) performance.mark('vemra-first-frame');
    }
  },

  // --- input and lifecycle -----------------------------------------------------------

  /**
   * The first finger (or the mouse's left button, or a pen) on the canvas is the stylus:
   * down, moves and up in game pixels, whatever the scale of the canvas. The page never
   * scrolls, zooms, selects or opens a menu for a touch on the game. A hidden or frozen
   * page (tab switched, screen off, app switched, page closed, the browser freezing a page
   * it keeps in the background) is the device's deactivation. The
   * first tap or key unlocks the audio, which browsers start suspended.
   */
  $WebInput__deps: ['$WebAudio'],
  $WebInput__postset: 'Module["webInput"] = WebInput;',
  $WebInput: {
    // Message numbers of platform.h.
    stylusMoveMessage: 0x0200,
    stylusDownMessage: 0x0201,
    stylusUpMessage: 0x0202,
    installed: false,
    running: false,
    pointer: null,
    last: null,

    /** The game pixel under a point of the page: the canvas spans the 240 x 320 pixels
     *  whatever its size on the page; points outside clamp to the nearest edge. */
    gamePoint: function(canvas, clientX, clientY) {
      var r = canvas.getBoundingClientRect();
      var x = Math.floor((clientX - r.left) * canvas.width / r.width);
      var y = Math.floor((clientY - r.top) * canvas.height / r.height);
      x = Math.max(0, Math.min(canvas.width - 1, x));
      y = Math.max(0, Math.min(canvas.height - 1, y));
      return { x: x, y: y };
    },

    stylus: function(message, event) {
      var p = WebInput.gamePoint(Module['canvas'], event.clientX, event.clientY);
      WebInput.last = { message: message, x: p.x, y: p.y };
      _web_post(message, 0, (p.x | (p.y << 16)) >>> 0);
    },

    install: function() {
      if (WebInput.installed) return;
      WebInput.installed = true;
      var canvas = Module['canvas'];
      canvas.addEventListener('pointerdown', function(e) {
        WebAudio.unlock();
        e.preventDefault();
        if (!e.isPrimary || WebInput.pointer !== null) return;
        if (e.pointerType === 'mouse' && e.button !== 0) return;
        WebInput.pointer = e.pointerId;
        try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ }
        WebInput.stylus(WebInput.stylusDownMessage, e);
      });
      canvas.addEventListener('pointermove', function(e) {
        if (e.pointerId !== WebInput.pointer) return;
        e.preventDefault();
        WebInput.stylus(WebInput.stylusMoveMessage, e);
      });
      var up = function(e) {
        if (e.pointerId !== WebInput.pointer) return;
        WebInput.pointer = null;
        WebInput.stylus(WebInput.stylusUpMessage, e);
      };
      canvas.addEventListener('pointerup', up);
      canvas.addEventListener('pointercancel', up);
      canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      canvas.addEventListener('touchstart', function(e) { e.preventDefault(); }, { passive: false });
      canvas.addEventListener('touchmove', function(e) { e.preventDefault(); }, { passive: false });
      window.addEventListener('keydown', function() { WebAudio.unlock(); }, true);
      window.addEventListener('pointerdown', function() { WebAudio.unlock(); }, true);

      var hidden = function() {
        WebInput.pointer = null;
        if (WebInput.running) _web_page_hidden();
      };
      document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden') hidden();
      });
      window.addEventListener('pagehide', hidden);
      // A frozen page (the browser's page lifecycle) runs nothing until it is resumed and
      // may be discarded without another word: the same deactivation, now.
      document.addEventListener('freeze', hidden);
    },
  },

  /** Sets up the page's events, once, when the game window is first created. */
  webInstall__deps: ['$WebInput', '$WebStorage'],
  webInstall: function() { WebInput.install(); },

  /** The program runs (1) or has ended (0); the page's onProgramState hears of it. */
  webProgramState__deps: ['$WebInput'],
  webProgramState: function(running) {
    WebInput.running = running !== 0;
    if (!WebInput.running) WebInput.pointer = null;
    if (Module['onProgramState']) Module['onProgramState'](WebInput.running);
  },

  /** A game runs unpaused on the play screen (1) or no longer (0): the page's onPlayState
   *  hears of it. */
  /** What is being watched (web.h's watchState): the page's onWatchState hears of it as
   *  {watching, name, score, speed, paused, ended}, to show around the canvas that this is
   *  a replay. */
  webWatchState: function(watching, name, score, speed, paused, ended) {
    try {
      if (Module['onWatchState']) {
        Module['onWatchState']({watching: watching !== 0, name: UTF8ToString(name),
                                score: score >>> 0, speed: speed, paused: paused !== 0,
                                ended: ended !== 0});
      }
    } catch (e) { err('onWatchState: ' + e); }
  },

  webPlayState: function(playing) {
    try {
      if (Module['onPlayState']) Module['onPlayState'](playing !== 0);
    } catch (e) { err('onPlayState: ' + e); }
  },

  /** A new game started (not one resumed from its file): the page's onGameStarted hears
   *  of it. What the page does with it never reaches the game. */
  webGameStarted: function() {
    try {
      if (Module['onGameStarted']) Module['onGameStarted']();
    } catch (e) { err('onGameStarted: ' + e); }
  },

  /** A game ended: its final replay (`size` bytes at `data`) and the name entered when it
   *  made the table (else empty) go to the page's onGameFinished, the bytes copied out of
   *  the module's memory. */
  webGameFinished: function(data, size, name) {
    try {
      if (Module['onGameFinished']) {
        Module['onGameFinished'](HEAPU8.slice(data, data + size), UTF8ToString(name));
      }
    } catch (e) { err('onGameFinished: ' + e); }
  },

  // --- wave output: Web Audio --------------------------------------------------------

  /**
   * The wave-output device. Buffers written to it play one after another, in the order
   * they were written, each starting when the one before it ends; a reset stops them all
   * at once; the volume applies at once to what plays. Until the player's first tap or
   * key the browser keeps audio suspended: what is written then is not played later.
   * A second after the last buffer has ended the device rests (its context suspended, as a
   * running one costs the page a share of a core even in silence) and wakes up at the
   * next write or the next tap or key; a buffer written then starts as it wakes.
   */
  $WebAudio__postset: 'Module["webAudio"] = WebAudio;',
  $WebAudio: {
    context: null,
    gain: null,
    open: false,
    rate: 16000,
    bits: 8,
    level: 1,
    queue: [],    // { source, data, start, end } in the order of writing
    queueEnd: 0,  // when the last queued buffer ends, in the context's time
    buffers: {},  // decoded samples by their address in the module's memory
    written: 0,
    dropped: 0,
    unlocked: false, // the browser has let the context run (after the first tap or key)
    resting: false,  // suspended by the device itself while nothing plays (until it runs again)
    waking: false,   // resumed from a rest, not running yet
    restTimer: 0,
    restAfterMs: 1000,

    unlock: function() {
      var Context = typeof AudioContext !== 'undefined' ? AudioContext
          : (typeof webkitAudioContext !== 'undefined' ? webkitAudioContext : null);
      if (!Context) return;
      try {
        if (!WebAudio.context) {
          WebAudio.context = new Context();
          WebAudio.gain = WebAudio.context.createGain();
          WebAudio.gain.gain.value = WebAudio.level;
          WebAudio.gain.connect(WebAudio.context.destination);
        }
        var ctx = WebAudio.context;
        if (WebAudio.resting) {
          WebAudio.wake();
        } else if (ctx.state === 'running') {
          WebAudio.unlocked = true;
        } else if (ctx.state === 'suspended') {
          ctx.resume().then(function() { WebAudio.unlocked = true; }, function() { /* not yet */ });
        }
        WebAudio.restSoon();
      } catch (e) { /* no audio: silence */ }
    },

    /** Suspends the context once nothing has played for a while. `resting` holds from the
     *  moment it rests until it runs again, so that what is written meanwhile is played. */
    restSoon: function() {
      clearTimeout(WebAudio.restTimer);
      WebAudio.restTimer = setTimeout(function() {
        var ctx = WebAudio.context;
        if (!ctx || WebAudio.resting || ctx.state !== 'running' || WebAudio.playing().length > 0)
          return;
        WebAudio.resting = true;
        WebAudio.waking = false;
        ctx.suspend().catch(function() { WebAudio.resting = false; });
      }, WebAudio.restAfterMs);
    },

    wake: function() {
      clearTimeout(WebAudio.restTimer);
      if (!WebAudio.resting || WebAudio.waking) return;
      WebAudio.waking = true;
      WebAudio.context.resume().then(function() {
        if (!WebAudio.waking) return; // rested again meanwhile
        WebAudio.waking = false;
        WebAudio.resting = false;
        if (WebAudio.queue.length === 0) WebAudio.restSoon();
      }, function() { WebAudio.waking = false; });
    },

    playing: function() {
      var now = WebAudio.context ? WebAudio.context.currentTime : 0;
      return WebAudio.queue.filter(function(e) { return e.end > now; });
    },

    bufferFor: function(data, length) {
      var cached = WebAudio.buffers[data];
      if (cached && cached.length === length) return cached.buffer;
      var bytesPerSample = WebAudio.bits === 16 ? 2 : 1;
      var count = Math.floor(length / bytesPerSample);
      if (count === 0) return null;
      var buffer = WebAudio.context.createBuffer(1, count, WebAudio.rate);
      var out = buffer.getChannelData(0);
      for (var i = 0; i < count; i++) {
        if (bytesPerSample === 1) {
          out[i] = (HEAPU8[data + i] - 128) / 128;
        } else {
          var s = HEAPU8[data + 2 * i] | (HEAPU8[data + 2 * i + 1] << 8);
          out[i] = (s >= 0x8000 ? s - 0x10000 : s) / 32768;
        }
      }
      WebAudio.buffers[data] = { length: length, buffer: buffer };
      return buffer;
    },

    write: function(data, length) {
      var ctx = WebAudio.context;
      if (!WebAudio.open || !ctx || (ctx.state !== 'running' && !WebAudio.resting)) {
        WebAudio.dropped++;
        return;
      }
      var buffer = WebAudio.bufferFor(data, length);
      if (!buffer) return;
      WebAudio.wake();
      var source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(WebAudio.gain);
      var start = Math.max(ctx.currentTime, WebAudio.queueEnd);
      source.start(start);
      var entry = { source: source, data: data, start: start, end: start + buffer.duration };
      WebAudio.queueEnd = entry.end;
      WebAudio.queue.push(entry);
      WebAudio.written++;
      source.onended = function() {
        var i = WebAudio.queue.indexOf(entry);
        if (i >= 0) WebAudio.queue.splice(i, 1);
        if (WebAudio.queue.length === 0) WebAudio.restSoon();
      };
    },

    reset: function() {
      WebAudio.queue.forEach(WebAudio.stop);
      WebAudio.queue = [];
      WebAudio.queueEnd = 0;
      if (WebAudio.context) WebAudio.restSoon();
    },

    stop: function(entry) {
      entry.source.onended = null;
      try { entry.source.stop(); } catch (e) { /* not started */ }
      entry.source.disconnect();
    },
  },

  /** 1 when the browser has Web Audio (the device exists), else 0. */
  webAudioAvailable: function() {
    return typeof AudioContext !== 'undefined' || typeof webkitAudioContext !== 'undefined' ? 1 : 0;
  },

  /** Opens the device for mono samples of 8 (unsigned) or 16 (signed) bits. */
  webAudioOpen__deps: ['$WebAudio'],
  webAudioOpen: function(samplesPerSec, bitsPerSample) {
    WebAudio.open = true;
    WebAudio.rate = samplesPerSec;
    WebAudio.bits = bitsPerSample;
    WebAudio.buffers = {};
    return 1;
  },

  /** Queues `length` bytes of samples at `data` behind whatever is queued. */
  webAudioWrite__deps: ['$WebAudio'],
  webAudioWrite: function(data, length) { WebAudio.write(data, length); },

  /** The samples at `data` are about to be freed: they stop playing and are forgotten. */
  webAudioForget__deps: ['$WebAudio'],
  webAudioForget: function(data) {
    WebAudio.queue = WebAudio.queue.filter(function(e) {
      if (e.data !== data) return true;
      WebAudio.stop(e);
      return false;
    });
    if (WebAudio.queue.length === 0 && WebAudio.context) WebAudio.restSoon();
    delete WebAudio.buffers[data];
  },

  /** Stops what plays and empties the queue at once. */
  webAudioReset__deps: ['$WebAudio'],
  webAudioReset: function() { WebAudio.reset(); },

  /** Level 0..65535 of the device, applied at once to what plays. */
  webAudioVolume__deps: ['$WebAudio'],
  webAudioVolume: function(level) {
    WebAudio.level = level / 65535;
    if (WebAudio.gain) WebAudio.gain.gain.setValueAtTime(WebAudio.level, WebAudio.context.currentTime);
  },

  /** Closes the device: nothing plays, nothing is kept. The audio context stays for the
   *  next start, which needs no new tap to be heard. */
  webAudioClose__deps: ['$WebAudio'],
  webAudioClose: function() {
    WebAudio.reset();
    WebAudio.buffers = {};
    WebAudio.open = false;
  },
});
