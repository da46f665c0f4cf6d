// The page's side of the web build: the Emscripten module's settings, the data folder kept in
// IndexedDB, sound that starts on the first touch, the safe-area insets, the service worker, and
// window.cargoroadWeb, where the game reports its state once a frame (read by the browser test).
'use strict';
(function () {
  var DATA = '/data';
  var web = {
    state: null,
    // Milliseconds since navigation at each step of the start, for the start-time benchmark.
    marks: {},
    syncs: 0,
    // The error lines of a player's run, which keeps them off the console.
    errors: [],
    audioContexts: [],
    safeInset: function (side) {
      // side: 0 left, 1 bottom, 2 right, 3 top, in CSS pixels.
      var element = document.getElementById('safe-area');
      if (!element) return 0;
      var style = getComputedStyle(element);
      var name = ['padding-left', 'padding-bottom', 'padding-right', 'padding-top'][side];
      return parseFloat(style.getPropertyValue(name)) || 0;
    },
    report: function (json) {
      web.state = JSON.parse(json);
      if (web.state.frames === 1) {
        var status = document.getElementById('status');
        if (status) status.remove();
      }
    },
    pageHidden: function (hidden) {
      // The last chance to save before a phone may end the page.
      if (hidden) web.sync();
    },
    sync: null,
  };
  window.cargoroadWeb = web;

  // Browsers start audio suspended until a gesture; the contexts that OpenAL makes are kept here
  // so that every touch, click or key can resume them (touchend too, which some phones need).
  var NativeAudioContext = window.AudioContext || window.webkitAudioContext;
  if (NativeAudioContext) {
    var Tracked = function (options) {
      var context = new NativeAudioContext(options);
      web.audioContexts.push(context);
      return context;
    };
    Tracked.prototype = NativeAudioContext.prototype;
    window.AudioContext = Tracked;
    window.webkitAudioContext = Tracked;
    var resume = function () {
      web.audioContexts.forEach(function (context) {
        if (context.state === 'suspended') context.resume().catch(function () {});
      });
    };
    ['touchstart', 'touchend', 'mousedown', 'pointerup', 'keydown'].forEach(function (name) {
      window.addEventListener(name, resume, {capture: true, passive: true});
    });
  }

  // Writes to the data folder are synced to IndexedDB right after the game's call that made them
  // returns (a file written, renamed into place or removed), so a file replaced through a
  // temporary one is seen whole. One sync runs at a time; a write during it asks for one more.
  var syncing = false;
  var again = false;
  var scheduled = false;
  web.sync = function () {
    if (typeof FS === 'undefined') return;
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error && !web.retried) {
        // The folder changed under the sync; the next one sees it settled.
        web.retried = true;
        again = true;
      } else {
        web.retried = false;
        if (error) console.error('error: [web] saving the data folder to IndexedDB failed: ' + error);
        else web.syncs++;
      }
      if (again) {
        again = false;
        web.sync();
      }
    });
  };
  // True while a write waits to be saved or a save runs.
  web.saving = function () {
    return syncing || scheduled || again;
  };
  function schedule() {
    if (scheduled) return;
    scheduled = true;
    setTimeout(function () {
      scheduled = false;
      web.sync();
    }, 0);
  }
  function inData(path) {
    return typeof path === 'string' && (path === DATA || path.indexOf(DATA + '/') === 0);
  }
  function watchWrites() {
    var write = FS.write;
    FS.write = function (stream) {
      if (stream && inData(stream.path)) schedule();
      return write.apply(this, arguments);
    };
    ['rename', 'unlink'].forEach(function (name) {
      var original = FS[name];
      FS[name] = function (path) {
        var result = original.apply(this, arguments);
        if (inData(path)) schedule();
        return result;
      };
    });
  }

  window.Module = {
    canvas: document.getElementById('canvas'),
    print: function (text) { console.log(text); },
    printErr: function (text) {
      if (/^error:/.test(text)) console.error(text); else console.log(text);
    },
    preRun: [function () {
      web.marks.preRun = performance.now();
      FS.mkdir(DATA);
      FS.mount(IDBFS, {}, DATA);
      Module.addRunDependency('cargoroad-data');
      FS.syncfs(true, function (error) {
        if (error) console.error('error: [web] reading the data folder from IndexedDB failed: ' + error);
        watchWrites();
        web.marks.dataFolder = performance.now();
        Module.removeRunDependency('cargoroad-data');
      });
    }],
    onRuntimeInitialized: function () {
      web.marks.runtime = performance.now();
    },
    onAbort: function (what) {
      console.error('error: [web] the game stopped: ' + what);
    },
  };

  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (error) {
        console.log('[web] no service worker: ' + error);
      });
    });
  }
})();
