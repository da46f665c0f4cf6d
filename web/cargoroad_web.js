// The page's side of the web build: the Emscripten module's settings, the data folder kept in
// IndexedDB (one writing tab at a time), sound that starts on the first touch and stops while the
// page is hidden, the safe-area insets, the screens for what cannot start, the service worker and
// its updates, and window.cargoroadWeb, where the game reports its state once a frame (read by
// the browser test).
'use strict';
(function () {
  var DATA = '/data';
  // The data folder's database keeps the layout of Emscripten's IDBFS (its name, version, store
  // and records), so the progress of earlier builds is read as it stands.
  var DB_VERSION = 21;
  var DB_STORE = 'FILE_DATA';
  var LOCK = 'cargoroad-data-folder';
  var web = {
    state: null,
    // Milliseconds since navigation at each step of the start, for the start-time benchmark.
    marks: {},
    // Saves that reached IndexedDB, and the failures on the way.
    syncs: 0,
    saveFailures: 0,
    // True while this page is the one that writes the data folder.
    writer: false,
    // The error lines of a player's run, which keeps them off the console.
    errors: [],
    audioContexts: [],
    // True once a new build is waiting for a reload.
    updateReady: false,
  };
  window.cargoroadWeb = web;

  function element(id) {
    return document.getElementById(id);
  }

  // ---- What the player sees besides the game: the screens and the small notices. ----

  // A screen over the whole page with a title, a line of what to do and, when given, a button.
  function showScreen(kind, title, text, button, action) {
    var screen = element('screen');
    if (!screen) return;
    var status = element('status');
    if (status) status.remove();
    screen.dataset.kind = kind;
    element('screen-title').textContent = title;
    element('screen-text').textContent = text;
    var go = element('screen-button');
    go.hidden = !button;
    go.textContent = button || '';
    go.onclick = action || null;
    screen.hidden = false;
  }
  function hideScreen() {
    var screen = element('screen');
    if (screen) {
      screen.hidden = true;
      screen.dataset.kind = '';
    }
  }
  // A small line at the top of the page that does not stop the game.
  function showNotice(kind, text, button, action) {
    var notice = element('notice');
    if (!notice) return;
    notice.dataset.kind = kind;
    element('notice-text').textContent = text;
    var go = element('notice-button');
    go.hidden = !button;
    go.textContent = button || '';
    go.onclick = action || null;
    notice.hidden = false;
  }
  function hideNotice(kind) {
    var notice = element('notice');
    if (notice && notice.dataset.kind === kind) {
      notice.hidden = true;
      notice.dataset.kind = '';
    }
  }
  web.screen = function () {
    var screen = element('screen');
    return screen && !screen.hidden ? screen.dataset.kind : null;
  };
  web.notice = function () {
    var notice = element('notice');
    return notice && !notice.hidden ? notice.dataset.kind : null;
  };

  var failed = false;
  function failDownload() {
    if (failed) return;
    failed = true;
    showScreen('download', 'The game could not be downloaded',
      'Check your connection, then try again.', 'Try again', function () {
        location.reload();
      });
  }
  // No storage at all (private browsing in some browsers, storage turned off, a full device):
  // the game can still be played, without keeping its progress.
  function failStorage(go) {
    showScreen('storage', 'This browser keeps no storage for the game',
      'Your progress cannot be saved. Leave private browsing or allow this site to store data, ' +
      'free some space on the device and reload, or play without saving.', 'Play without saving',
      function () {
        hideScreen();
        web.writer = false;
        showNotice('save', 'Progress cannot be saved in this browser.');
        go();
      });
  }

  // ---- Sound: started by the first gesture, stopped while the page is hidden. ----

  // Browsers start audio suspended until a gesture; the contexts that OpenAL makes are kept here
  // so that every touch, click or key can resume them (touchend too, which some phones need).
  var NativeAudioContext = window.AudioContext || window.webkitAudioContext;
  if (NativeAudioContext) {
    var Tracked = function (options) {
      var context = new NativeAudioContext(options);
      web.audioContexts.push(context);
      if (document.hidden) context.suspend().catch(function () {});
      return context;
    };
    Tracked.prototype = NativeAudioContext.prototype;
    window.AudioContext = Tracked;
    window.webkitAudioContext = Tracked;
    var resume = function () {
      if (document.hidden) return;
      web.audioContexts.forEach(function (context) {
        if (context.state === 'suspended') context.resume().catch(function () {});
      });
    };
    ['touchstart', 'touchend', 'mousedown', 'pointerup', 'keydown'].forEach(function (name) {
      window.addEventListener(name, resume, {capture: true, passive: true});
    });
    web.resumeAudio = resume;
  }
  function suspendAudio() {
    web.audioContexts.forEach(function (context) {
      if (context.state === 'running') context.suspend().catch(function () {});
    });
  }

  // Called by the game when the page hides or shows (and when another tab holds the game).
  web.pageHidden = function (hidden) {
    if (hidden) {
      suspendAudio();
      // The last chance to save before a phone may end the page.
      store.flush();
    } else if (web.resumeAudio) {
      // A context that was running before resumes without a gesture in most browsers; where it
      // does not, the next touch resumes it.
      web.resumeAudio();
    }
  };

  web.safeInset = function (side) {
    // side: 0 left, 1 bottom, 2 right, 3 top, in CSS pixels.
    var area = element('safe-area');
    if (!area) return 0;
    var style = getComputedStyle(area);
    var name = ['padding-left', 'padding-bottom', 'padding-right', 'padding-top'][side];
    return parseFloat(style.getPropertyValue(name)) || 0;
  };

  web.report = function (json) {
    web.state = JSON.parse(json);
    // "Loading..." stays until the level is drawn, so no empty frame shows between the two.
    if (web.state.firstLevelFrameMs > 0 || web.state.frames > 600) {
      var status = element('status');
      if (status) status.remove();
    }
    offerUpdate();
  };

  // Holds the scene's render scale at a factor of the canvas's size (0 lets it follow the frame
  // rate again); the game takes it in the developer profile only (?dev=1), for tests.
  web.forceRenderScale = function (factor) {
    if (typeof Module !== 'undefined' && Module._cargoroad_web_force_render_scale) {
      Module._cargoroad_web_force_render_scale(factor);
    }
  };

  // ---- Analytics tries that fail, kept off the player's console. ----

  // The service worker answers a refused analytics batch with a 204 whose status text names the
  // refusal (see web/sw.js); here it becomes the failure it stands for again: a network error
  // (status 0) or the server's own status, Retry-After kept.
  var REFUSED = 'Cargoroad-Refused ';
  web.refusedTries = 0;
  if (window.fetch) {
    var nativeFetch = window.fetch;
    window.fetch = function () {
      return nativeFetch.apply(this, arguments).then(function (response) {
        if (response.status !== 204 || response.statusText.indexOf(REFUSED) !== 0) return response;
        web.refusedTries++;
        var status = Number(response.statusText.slice(REFUSED.length));
        if (!(status >= 400 && status <= 599)) throw new TypeError('Failed to fetch');
        return new Response(null, {status: status, headers: response.headers});
      });
    };
  }

  // ---- The data folder: loaded from IndexedDB at start, each changed file saved on its own. ----

  // Each file written, renamed into place or removed is saved by itself (never the folder as a
  // whole, so nothing another tab saved is undone), in a transaction started at once; a failure
  // is retried with a growing wait, a closed connection is opened again, and while saving fails
  // the player is told that progress cannot be saved. A record that cannot be read is skipped;
  // the rest of the folder still loads.
  var store = {
    db: null,
    opening: null,
    // Paths changed since their last save.
    dirty: {},
    inFlight: 0,
    retryTimer: 0,
    scheduled: false,
    failing: false,
  };
  web.store = store;

  store.open = function () {
    if (store.db) return Promise.resolve(store.db);
    if (store.opening) return store.opening;
    store.opening = new Promise(function (done, fail) {
      var request;
      try {
        request = indexedDB.open(DATA, DB_VERSION);
      } catch (error) {
        fail(error);
        return;
      }
      request.onupgradeneeded = function () {
        var db = request.result;
        var files = db.objectStoreNames.contains(DB_STORE)
          ? request.transaction.objectStore(DB_STORE) : db.createObjectStore(DB_STORE);
        if (!files.indexNames.contains('timestamp')) {
          files.createIndex('timestamp', 'timestamp', {unique: false});
        }
      };
      request.onsuccess = function () {
        var db = request.result;
        // The browser may close the connection (Safari does, a cleared site does); the next
        // save opens a new one.
        db.onclose = function () {
          if (store.db === db) store.db = null;
        };
        db.onversionchange = function () {
          db.close();
          if (store.db === db) store.db = null;
        };
        store.db = db;
        done(db);
      };
      request.onerror = function () {
        fail(request.error || new Error('IndexedDB did not open'));
      };
      request.onblocked = function () {
        fail(new Error('IndexedDB is blocked by another tab'));
      };
    });
    var opening = store.opening;
    opening.then(function () {
      store.opening = null;
    }, function () {
      store.opening = null;
    });
    return opening;
  };

  function mkdirs(path) {
    var parts = path.split('/');
    var at = '';
    for (var i = 1; i < parts.length - 1; i++) {
      at += '/' + parts[i];
      try {
        FS.mkdir(at);
      } catch (error) {
        // It exists.
      }
    }
  }

  // Reads every record of the data folder into memory, skipping (and naming) those that cannot
  // be read.
  store.load = function () {
    return store.open().then(function (db) {
      return new Promise(function (done, fail) {
        var transaction = db.transaction([DB_STORE], 'readonly');
        var files = transaction.objectStore(DB_STORE);
        var keys = files.getAllKeys();
        var bad = [];
        keys.onsuccess = function () {
          keys.result.forEach(function (key) {
            var read = files.get(key);
            read.onsuccess = function () {
              var record = read.result;
              try {
                if (typeof key !== 'string' || key.indexOf(DATA + '/') !== 0) return;
                if (record && FS.isDir(record.mode)) {
                  mkdirs(key + '/');
                  return;
                }
                if (!record || !(record.contents instanceof Uint8Array)) throw new Error('no contents');
                mkdirs(key);
                FS.writeFile(key, record.contents);
                if (record.mode) FS.chmod(key, record.mode);
                if (record.timestamp) FS.utime(key, +record.timestamp, +record.timestamp);
              } catch (error) {
                bad.push(key);
              }
            };
            read.onerror = function (event) {
              // One record is lost; the transaction and the other records go on.
              event.preventDefault();
              bad.push(key);
            };
          });
        };
        transaction.oncomplete = function () {
          bad.forEach(function (key) {
            console.error('error: [web] the saved file \'' + key + '\' could not be read; it is ' +
              'left out');
          });
          done(bad);
        };
        transaction.onerror = transaction.onabort = function () {
          fail(transaction.error || new Error('reading the data folder failed'));
        };
      });
    });
  };

  // True while a change waits to be saved or a save runs.
  web.saving = function () {
    return store.inFlight > 0 || store.scheduled || Object.keys(store.dirty).length > 0;
  };

  function savingFailed(error) {
    web.saveFailures++;
    store.failing = true;
    showNotice('save', 'Progress cannot be saved right now: ' +
      (error && error.name === 'QuotaExceededError' ? 'the device is out of storage.'
        : 'the browser refused it.') + ' The game keeps trying.');
    if (web.saveFailures === 1 || web.saveFailures % 20 === 0) {
      console.error('error: [web] saving the data folder failed (' + web.saveFailures +
        ' times so far): ' + (error && (error.name + ': ' + error.message)));
    }
    if (store.retryTimer) return;
    var wait = Math.min(10000, 250 * Math.pow(2, Math.min(6, web.saveFailures)));
    store.retryTimer = setTimeout(function () {
      store.retryTimer = 0;
      store.flush();
    }, wait);
  }

  // Starts saving every changed path now, in one transaction.
  store.flush = function () {
    store.scheduled = false;
    if (!web.writer) {
      // Another tab writes the folder: what this one changed stays in memory.
      store.dirty = {};
      return;
    }
    var paths = Object.keys(store.dirty);
    if (paths.length === 0) return;
    store.dirty = {};
    var db = store.db;
    store.inFlight++;
    var finished = false;
    var finish = function (error) {
      if (finished) return;
      finished = true;
      clearTimeout(watchdog);
      store.inFlight--;
      if (!error) {
        web.syncs++;
        if (store.failing) {
          store.failing = false;
          hideNotice('save');
        }
        web.saveFailures = 0;
        return;
      }
      // Saved again on the next try, with whatever changed since.
      paths.forEach(function (path) {
        store.dirty[path] = true;
      });
      if (error.name === 'InvalidStateError' || error.name === 'TransactionInactiveError') {
        store.db = null;
      }
      savingFailed(error);
    };
    // A transaction that never ends (a full disk has been seen to leave it hanging) counts as
    // failed after a while.
    var watchdog = setTimeout(function () {
      store.db = null;
      finish(new Error('the save did not finish'));
    }, 15000);
    var run = function (db) {
      var transaction = db.transaction([DB_STORE], 'readwrite');
      var files = transaction.objectStore(DB_STORE);
      paths.forEach(function (path) {
        var info = null;
        try {
          info = FS.stat(path);
        } catch (error) {
          info = null;
        }
        if (info && FS.isFile(info.mode)) {
          files.put({timestamp: new Date(info.mtime), mode: info.mode,
            contents: FS.readFile(path)}, path);
        } else if (!info) {
          files.delete(path);
        }
      });
      transaction.oncomplete = function () {
        finish(null);
      };
      transaction.onerror = function (event) {
        event.preventDefault();
      };
      transaction.onabort = function () {
        finish(transaction.error || new Error('the save was aborted'));
      };
      if (transaction.commit) transaction.commit();
    };
    try {
      if (!db) throw Object.assign(new Error('no connection'), {name: 'InvalidStateError'});
      run(db);
    } catch (error) {
      if (error.name !== 'InvalidStateError') {
        finish(error);
        return;
      }
      // A closed connection: open another and save through it.
      store.db = null;
      store.open().then(run).catch(finish);
    }
  };

  function inData(path) {
    return typeof path === 'string' && path.indexOf(DATA + '/') === 0;
  }
  function changed(path, now) {
    if (!inData(path)) return;
    store.dirty[path] = true;
    if (now) {
      store.flush();
    } else if (!store.scheduled) {
      store.scheduled = true;
      setTimeout(store.flush, 0);
    }
  }
  // A file is saved when it is closed after a write, renamed into place or removed: at once, in
  // the call that changed it, so a reload right after a win finds the win saved. A file kept
  // open is saved after its writes.
  function watchWrites() {
    var write = FS.write;
    FS.write = function (stream) {
      var result = write.apply(this, arguments);
      if (stream && inData(stream.path)) {
        stream.cargoroadWritten = true;
        changed(stream.path, false);
      }
      return result;
    };
    var close = FS.close;
    FS.close = function (stream) {
      var written = stream && stream.cargoroadWritten;
      var result = close.apply(this, arguments);
      if (written) changed(stream.path, true);
      return result;
    };
    var rename = FS.rename;
    FS.rename = function (from, to) {
      var result = rename.apply(this, arguments);
      if (inData(from)) store.dirty[from] = true;
      changed(to, true);
      return result;
    };
    var unlink = FS.unlink;
    FS.unlink = function (path) {
      var result = unlink.apply(this, arguments);
      changed(path, true);
      return result;
    };
  }
  web.sync = store.flush;

  // ---- One writing tab: the others say so and offer to play here. ----

  function hold(held) {
    if (typeof Module !== 'undefined' && Module._cargoroad_web_hold) Module._cargoroad_web_hold(held ? 1 : 0);
  }
  // The screen of a page whose data folder another tab holds; play runs when the player chooses
  // to play here.
  function showElsewhere(play) {
    showScreen('elsewhere', 'Cargo Road is open in another tab or window',
      'Your progress is saved there. Play here instead?', 'Play here', play);
  }

  // This page lost the data folder to another tab: it stops, writes nothing more, and offers to
  // take it back (a reload, which reads what the other tab saved).
  function lostWriter() {
    web.writer = false;
    store.dirty = {};
    hold(true);
    showElsewhere(function () {
      takeWriter().then(function () {
        location.reload();
      });
    });
  }

  var channel = typeof BroadcastChannel !== 'undefined' ? new BroadcastChannel(LOCK) : null;
  if (channel) {
    // Without Web Locks, the tabs ask each other: a writer answers "here" and steps down when
    // another takes over.
    channel.onmessage = function (event) {
      var message = event.data || {};
      if (navigator.locks) return;
      if (message.type === 'who' && web.writer) channel.postMessage({type: 'here'});
      if (message.type === 'take' && web.writer) lostWriter();
    };
  }

  function holdLock(options) {
    return new Promise(function (done) {
      navigator.locks.request(LOCK, options, function (lock) {
        if (!lock) {
          done(false);
          return null;
        }
        web.writer = true;
        done(true);
        // Held as long as the page lives, unless another tab takes it.
        return new Promise(function () {});
      }).catch(function (error) {
        if (web.writer && error && error.name === 'AbortError') lostWriter();
        done(false);
      });
    });
  }

  // Resolves true when this page became the writer, false when another tab holds the folder.
  function tryWriter() {
    if (navigator.locks && navigator.locks.request) {
      // A reload may find the lock still held for a moment by the page it replaces.
      var tries = 0;
      var attempt = function () {
        return holdLock({ifAvailable: true}).then(function (got) {
          if (got || ++tries >= 8) return got;
          return new Promise(function (done) {
            setTimeout(done, 150);
          }).then(attempt);
        });
      };
      return attempt();
    }
    if (!channel) {
      web.writer = true;
      return Promise.resolve(true);
    }
    return new Promise(function (done) {
      var answered = false;
      var listen = function (event) {
        if (event.data && event.data.type === 'here') answered = true;
      };
      channel.addEventListener('message', listen);
      channel.postMessage({type: 'who'});
      setTimeout(function () {
        channel.removeEventListener('message', listen);
        web.writer = !answered;
        done(!answered);
      }, 300);
    });
  }

  function takeWriter() {
    if (navigator.locks && navigator.locks.request) return holdLock({steal: true});
    if (channel) channel.postMessage({type: 'take'});
    web.writer = true;
    return Promise.resolve(true);
  }

  // Waits until this page may write the data folder: at once when no other tab has the game,
  // else once the player chose to play here.
  function becomeWriter() {
    return tryWriter().then(function (got) {
      if (got) return;
      return new Promise(function (done) {
        showElsewhere(function () {
          hideScreen();
          var status = element('status');
          if (!status) {
            status = document.createElement('div');
            status.id = 'status';
            status.textContent = 'Loading\u2026';
            document.body.appendChild(status);
          }
          takeWriter().then(done);
        });
      });
    });
  }

  // ---- The module: what Emscripten calls while the game starts. ----

  window.Module = {
    canvas: element('canvas'),
    print: function (text) { console.log(text); },
    printErr: function (text) {
      if (/^error:/.test(text)) console.error(text); else console.log(text);
    },
    preRun: [function () {
      web.marks.preRun = performance.now();
      FS.mkdir(DATA);
      Module.addRunDependency('cargoroad-data');
      var go = function () {
        watchWrites();
        web.marks.dataFolder = performance.now();
        Module.removeRunDependency('cargoroad-data');
      };
      if (!window.indexedDB) {
        failStorage(go);
        return;
      }
      becomeWriter().then(function () {
        web.marks.writer = performance.now();
        return store.load();
      }).then(go, function (error) {
        console.error('error: [web] reading the data folder from IndexedDB failed: ' + error);
        failStorage(go);
      });
    }],
    onRuntimeInitialized: function () {
      web.marks.runtime = performance.now();
    },
    onAbort: function (what) {
      console.error('error: [web] the game stopped: ' + what);
      if (/fetch|download|NetworkError|failed to load|both async and sync/i.test(String(what))) {
        failDownload();
      }
    },
  };

  // The packed assets fail in a handler of their own download, which throws.
  window.addEventListener('error', function (event) {
    var message = String(event.message || (event.error && event.error.message) || '');
    if (/cargoroad\.(data|wasm|js)|NetworkError/.test(message) ||
      (event.target && event.target.src && /cargoroad\.js/.test(event.target.src))) {
      event.preventDefault();
      failDownload();
    }
  }, true);

  // ---- What cannot start: a browser without WebGL 2. ----

  // Also tells whether the browser draws WebGL in software (no usable GPU), where the game turns
  // the canvas's smoothing off: the samples would cost most of a frame.
  function hasWebGl2() {
    try {
      var probe = document.createElement('canvas');
      var gl = window.WebGL2RenderingContext && probe.getContext('webgl2');
      if (!gl) return false;
      var info = gl.getExtension('WEBGL_debug_renderer_info');
      var renderer = String(gl.getParameter(gl.RENDERER)) + ' ' +
        (info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '');
      web.softwareGl = /SwiftShader|llvmpipe|softpipe|Software/i.test(renderer);
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return true;
    } catch (error) {
      return false;
    }
  }

  function start() {
    if (!hasWebGl2()) {
      failed = true;
      showScreen('webgl', 'This browser cannot show the game',
        'Cargo Road needs WebGL 2. Update the browser, or turn on hardware acceleration in its ' +
        'settings, then reload.', 'Reload', function () {
          location.reload();
        });
      return;
    }
    var script = document.createElement('script');
    script.src = 'cargoroad.js';
    script.async = true;
    script.onerror = failDownload;
    document.body.appendChild(script);
    // Asked once; a browser that grants it keeps the progress when space runs low.
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persisted().then(function (already) {
        if (!already) return navigator.storage.persist();
      }).catch(function () {});
    }
  }

  // ---- Updates: a new build installs in the background and is offered at a calm moment. ----

  // A level in play is never interrupted: the reload is offered on the start menu, the pause
  // panel or a level's end.
  function calmMoment() {
    var s = web.state;
    if (!s) return true;
    return s.play !== 'playing' || s.scenes.indexOf('StartMenuScene') >= 0;
  }
  var registration = null;
  var lastCheck = 0;
  var wasCalm = false;
  // Asks the server whether a new build is there: its worker's script names the build. The
  // browser's own update of the worker can wait a minute or more, so the page asks itself; at a
  // calm moment at most every 10 seconds.
  function checkForUpdate(now) {
    if (web.updateReady || (!now && Date.now() - lastCheck < 10000)) return;
    lastCheck = Date.now();
    fetch('sw.js', {cache: 'no-store'}).then(function (response) {
      return response.ok ? response.text() : '';
    }).then(function (text) {
      var found = /const VERSION = '([^']*)'/.exec(text);
      if (found) compareVersion(found[1]);
    }).catch(function () {
      // Offline: the build in the cache plays on.
    });
    if (registration) registration.update().catch(function () {});
  }
  function compareVersion(version) {
    if (typeof version === 'string' && version !== web.version && !web.updateReady) {
      web.updateReady = true;
      offerUpdate();
    }
  }
  // The reload that brings the new build: the old worker steps aside, so the page comes from the
  // server (each unchanged file a 304) and the new worker caches it.
  function reloadForUpdate() {
    var reload = function () {
      location.reload();
    };
    if (registration) registration.unregister().then(reload, reload); else reload();
  }
  function offerUpdate() {
    var calm = calmMoment();
    // Each calm moment (a level's end, the pause panel, the start menu) looks for a new build.
    if (calm && !wasCalm) checkForUpdate();
    wasCalm = calm;
    if (!web.updateReady || failed) return;
    if (calm) {
      if (web.notice() === null) {
        showNotice('update', 'A new version of the game is ready.', 'Reload', reloadForUpdate);
      }
    } else {
      hideNotice('update');
    }
  }
  web.offerUpdate = offerUpdate;

  // The build this page runs (scripts/web writes it here and in the service worker). A worker of
  // another build that takes over, or that already had when this page asked, means a new build
  // is ready; whenever that happens, the page knows it.
  web.version = '@CARGOROAD_VERSION@';
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.addEventListener('message', function (event) {
      var message = event.data || {};
      if (message.type === 'cargoroad-version') compareVersion(message.version);
    });
    var ask = function () {
      var worker = navigator.serviceWorker.controller;
      if (worker) worker.postMessage({type: 'cargoroad-version?'});
    };
    navigator.serviceWorker.addEventListener('controllerchange', ask);
    window.addEventListener('load', function () {
      ask();
      // Looked for a moment after every start, so a new build is found on the next visit.
      setTimeout(function () {
        checkForUpdate(true);
      }, 3000);
      // A page that a worker already controls takes its registration as it is: registering
      // again waits for the browser's own update of the worker, which can take a minute.
      navigator.serviceWorker.getRegistration().then(function (found) {
        return found && found.active ? found : navigator.serviceWorker.register('sw.js');
      }).then(function (registered) {
        registration = registered;
      }).catch(function (error) {
        console.log('[web] no service worker: ' + error);
      });
    });
  }

  start();
})();
