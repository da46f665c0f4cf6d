// The web build in Debian's headless Chromium, served from 127.0.0.1: the player build starts
// without a console error or log line, a touch drag steers the machine, the W key (developer
// profile) wins Level1 with one rewrite of the preferences and a reload starts Level2 from the
// progress kept in IndexedDB, the picture shows the HUD over the level, analytics reach a
// collector in PostHog's batch format, and with the server gone the service worker still starts
// the game. Then, as a player keeps it: a win survives a reload right after it, saving recovers
// from a closed connection and a full quota (and says so meanwhile), a bad record or a damaged
// counter costs nothing else, a second tab neither writes nor moves progress back, a hidden page
// pauses and falls silent, the service worker downloads nothing twice and offers an update at a
// calm moment, and a browser that cannot start says why.
//
// CARGOROAD_WEB_SITE names the built page (default build-web/site), CHROMIUM the browser.
import assert from 'node:assert/strict';
import {cpSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

import {serve} from '../../web/serve.mjs';
import {decodePng} from './png.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const site = process.env.CARGOROAD_WEB_SITE || join(root, 'build-web/site');
const artifacts = join(root, 'build-web/test');
// Generous: a CI machine with two cores renders through SwiftShader at a few frames a second.
const WAIT_MS = 60000;

let server;
let base;
let collector;
const batches = [];
// Every line the page's console printed, with its type, for the profile checks.
const consoleLines = [];
const KEY = 'phc_test_key';
let browser;
let context;
let page;
let profileDir;
const problems = [];

function watch(target) {
  target.on('console', (message) => {
    consoleLines.push({type: message.type(), text: message.text()});
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  target.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
}

async function state(target = page) {
  // A page that is reloading has no state yet.
  return target.evaluate(() => (window.cargoroadWeb ? window.cargoroadWeb.state : null))
    .catch((error) => {
      if (/context was destroyed|navigat/i.test(error.message)) return null;
      throw error;
    });
}

// Waits until the game reports a state for which check holds; returns that state.
async function waitForState(check, what, target = page) {
  const deadline = Date.now() + WAIT_MS;
  let last = null;
  while (Date.now() < deadline) {
    last = await state(target);
    if (last && check(last)) return last;
    await target.waitForTimeout(100);
  }
  throw new Error(`timed out waiting for ${what}; last state ${JSON.stringify(last)}`);
}

// A write schedules its save to IndexedDB before the frame that made it ends.
async function waitForSaved(target = page) {
  await target.waitForFunction(() => !window.cargoroadWeb.saving(), null, {timeout: WAIT_MS});
}

// The screen (or the notice) the page shows over the game, by kind, or null.
const screenOf = (target) => target.evaluate(() => window.cargoroadWeb.screen());
const noticeOf = (target) => target.evaluate(() => window.cargoroadWeb.notice());
async function waitForScreen(target, kind) {
  await target.waitForFunction((k) => window.cargoroadWeb && window.cargoroadWeb.screen() === k, kind,
    {timeout: WAIT_MS});
}

const BROWSER_ARGS = ['--enable-unsafe-swiftshader', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
  '--disable-renderer-backgrounding', '--disable-background-timer-throttling'];
if (process.getuid && process.getuid() === 0) BROWSER_ARGS.push('--no-sandbox');
const PHONE = {viewport: {width: 360, height: 640}, deviceScaleFactor: 2, hasTouch: true,
  isMobile: true};

// A phone's browser with a profile of its own (IndexedDB and the service worker outlive a
// reload); closed, and its folder removed, by the returned function.
async function launchProfile() {
  const folder = mkdtempSync(join(tmpdir(), 'cargoroad-chromium-'));
  const browserContext = await chromium.launchPersistentContext(folder, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: BROWSER_ARGS, ...PHONE,
  });
  const close = async () => {
    await browserContext.close();
    rmSync(folder, {recursive: true, force: true});
  };
  return {context: browserContext, close};
}

// Hides or shows the page as a phone does: headless Chromium keeps its pages visible, so the
// page's visibility is overridden and the event sent by hand.
const setHidden = (target, hidden) => target.evaluate((value) => {
  if (value) {
    Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
    Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
  } else {
    delete document.hidden;
    delete document.visibilityState;
  }
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);



const running = (level) => (s) => s.frames > 2 && s.scenes.includes(`Level${level}`);

describe('the web build in Chromium', () => {
  before(async () => {
    mkdirSync(artifacts, {recursive: true});
    server = await serve(site, '127.0.0.1', 0);
    // An analytics collector of another origin, as a real one would be: it answers the CORS
    // preflight and keeps every batch posted to it, with its path and whether it came with an
    // Authorization header (the key belongs in the body, so it never should).
    collector = createServer((request, response) => {
      const cors = {
        'Access-Control-Allow-Origin': '*',
        'Access-Control-Allow-Methods': 'POST',
        'Access-Control-Allow-Headers': 'Content-Type',
      };
      if (request.method === 'OPTIONS') {
        response.writeHead(204, cors).end();
        return;
      }
      let body = '';
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        batches.push({path: request.url, authorization: request.headers.authorization ?? null,
          body: JSON.parse(body)});
        response.writeHead(200, {...cors, 'Content-Type': 'application/json'}).end('{}');
      });
    });
    await new Promise((done) => collector.listen(0, '127.0.0.1', done));
    base = `http://127.0.0.1:${server.address().port}/`;
    profileDir = mkdtempSync(join(tmpdir(), 'cargoroad-chromium-'));
    // A persistent profile, so that IndexedDB and the service worker outlive a reload as on a
    // phone.
    context = await chromium.launchPersistentContext(profileDir, {
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      args: BROWSER_ARGS,
      viewport: {width: 360, height: 640},
      deviceScaleFactor: 2,
      hasTouch: true,
      isMobile: true,
    });
    const collectorUrl = `http://127.0.0.1:${collector.address().port}`;
    await context.addInitScript(([url, key]) => {
      window.cargoroadAnalytics = {url, key};
    }, [collectorUrl, KEY]);
    page = context.pages()[0] || (await context.newPage());
    watch(page);
  });

  after(async () => {
    await context?.close();
    server?.closeAllConnections?.();
    server?.close();
    collector?.closeAllConnections?.();
    collector?.close();
    if (profileDir) rmSync(profileDir, {recursive: true, force: true});
  });

  test('the player build starts Level1 with no console error and no log lines', async () => {
    consoleLines.length = 0;
    await page.goto(base);
    const started = await waitForState(running(1), 'Level1 to run');
    assert.equal(started.level, 1);
    assert.equal(started.width, 720, 'the canvas is drawn in device pixels');
    assert.equal(started.height, 1280);
    const timing = await page.evaluate(() => performance.getEntriesByType('navigation')[0].startTime);
    console.log(`first Level1 frame ${(started.firstLevelFrameMs - timing).toFixed(0)} ms after ` +
      'navigation');
    assert.deepEqual(problems, []);
    assert.deepEqual(await page.evaluate(() => window.cargoroadWeb.errors), []);
    // The engine's log lines ("[scene] ...", "error: ...") are the developer's, not the player's.
    const logLines = consoleLines.filter((line) => /^(error: )?\[[a-z]+\]/.test(line.text));
    assert.deepEqual(logLines, []);
  });

  test('a touch drag turns the machine', async () => {
    const before = await waitForState((s) => s.machine !== null, 'the machine');
    const cdp = await context.newCDPSession(page);
    const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: type === 'touchEnd' ? [] : [{x, y, id: 1}],
    });
    await touch('touchStart', 180, 480);
    let x = 180;
    let turned = 0;
    const deadline = Date.now() + WAIT_MS;
    // Keep dragging right, a little each time, until the machine has turned or time is up.
    while (Date.now() < deadline) {
      x = Math.min(340, x + 8);
      await touch('touchMove', x, 480);
      await page.waitForTimeout(60);
      const now = await state();
      turned = Math.max(turned, Math.abs(now.machine.yaw - before.machine.yaw) % 360);
      if (turned > 5 || (x >= 340 && turned > 0)) break;
    }
    await touch('touchEnd', x, 480);
    await cdp.detach();
    assert.ok(turned > 1, `the machine turned ${turned.toFixed(2)} degrees`);
    // Sound starts with the first touch, as browsers require.
    const audio = await page.waitForFunction(() => {
      const contexts = window.cargoroadWeb.audioContexts;
      return contexts.length > 0 && contexts.every((c) => c.state === 'running') && contexts.length;
    }, null, {timeout: WAIT_MS});
    assert.ok((await audio.jsonValue()) >= 1, 'an audio context runs after the touch');
    assert.deepEqual(problems, []);
  });

  test('a screenshot shows the HUD over the level, not a blank canvas', async () => {
    const file = join(artifacts, 'level1.png');
    const shot = await page.screenshot({path: file});
    const {width, height, rgba} = decodePng(shot);
    const colours = new Set();
    let hudDark = 0;
    let hudLight = 0;
    const hudRows = Math.round(height * 0.12);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const i = (y * width + x) * 4;
        const [r, g, b] = [rgba[i], rgba[i + 1], rgba[i + 2]];
        colours.add((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        if (y < hudRows) {
          const light = 0.299 * r + 0.587 * g + 0.114 * b;
          if (light < 90) hudDark++;
          if (light > 220) hudLight++;
        }
      }
    }
    // The level: a 3D scene shades into many colours. The HUD: the dark buttons and the light
    // level number along the top.
    assert.ok(colours.size > 200, `${colours.size} colours in the picture (${file})`);
    assert.ok(hudDark > width * hudRows * 0.01, `${hudDark} dark HUD pixels (${file})`);
    assert.ok(hudLight > width * hudRows * 0.002, `${hudLight} light HUD pixels (${file})`);
  });

  test('the W key wins Level1 and a reload starts Level2', async () => {
    consoleLines.length = 0;
    await page.goto(`${base}?dev=1`);
    await waitForState(running(1), 'Level1 in the developer profile');
    // The developer profile keeps the log lines on the console (what the player's check above
    // would catch).
    assert.ok(consoleLines.some((line) => /^\[[a-z]+\]/.test(line.text)),
      consoleLines.map((line) => line.text).join('\n'));
    // Each rewrite of the preferences file is a rename into place (see AtomicFile).
    await page.evaluate(() => {
      const rename = FS.rename;
      window.prefsRewrites = 0;
      FS.rename = function (from, to) {
        if (to === '/data/prefs.dict') window.prefsRewrites++;
        return rename.apply(this, arguments);
      };
    });
    await page.keyboard.press('KeyW');
    await waitForState((s) => s.level === 2, 'the level counter to reach 2');
    await page.waitForFunction(() => window.prefsRewrites > 0, null, {timeout: WAIT_MS});
    await waitForSaved();
    // The level and the highest level reached are one transaction: one rewrite, never a file
    // with one counter raised and the other not.
    assert.equal(await page.evaluate(() => window.prefsRewrites), 1);
    await page.reload();
    const reloaded = await waitForState(running(2), 'Level2 after the reload');
    assert.equal(reloaded.level, 2);
    assert.deepEqual(problems, []);
  });

  test('analytics events reach the collector in batches', async () => {
    const deadline = Date.now() + WAIT_MS;
    const names = () => batches.flatMap((b) => b.body.batch.map((e) => e.event));
    while (Date.now() < deadline && !names().includes('level_finish')) {
      await page.waitForTimeout(100);
    }
    assert.ok(batches.length > 0, 'the collector got batches');
    // PostHog's batch capture format, as the desktop client sends it.
    for (const {path, authorization, body} of batches) {
      assert.equal(path, '/batch/');
      assert.equal(authorization, null, 'no Authorization header');
      assert.equal(body.api_key, KEY);
      assert.ok(Array.isArray(body.batch) && body.batch.length > 0);
    }
    const events = batches.flatMap((b) => b.body.batch);
    const installId = events[0].distinct_id;
    assert.match(installId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    for (const event of events) {
      assert.equal(event.distinct_id, installId, 'one install id across reloads');
      assert.match(event.uuid, /^[0-9a-f-]{36}$/);
      assert.match(event.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.equal(event.properties.$os, 'web');
      assert.equal(event.properties.$lib, 'cargoroad');
      assert.ok(event.event && event.properties.$session_id);
    }
    assert.equal(new Set(events.map((e) => e.uuid)).size, events.length, 'no event twice');
    const saved = await page.evaluate(() => FS.readFile('/data/install_id', {encoding: 'utf8'}));
    assert.equal(saved.trim(), installId);
    assert.ok(names().includes('level_start') && names().includes('level_finish'), names().join());
  });

  test('a hidden page pauses the game until it shows again', async () => {
    await waitForState(running(2), 'Level2');
    await setHidden(page, true);
    const paused = await waitForState((s) => s.paused, 'the game to pause');
    await page.waitForTimeout(1000);
    assert.equal((await state()).frames, paused.frames, 'no frame ran while hidden');
    await setHidden(page, false);
    await waitForState((s) => !s.paused && s.frames > paused.frames + 2, 'the game to go on');
    assert.deepEqual(problems, []);
  });

  test('a corrupt preferences file is moved aside with one error and play starts afresh',
    async () => {
      await page.evaluate(() => FS.writeFile('/data/prefs.dict', new Uint8Array([0xff, 0, 19, 55])));
      await waitForSaved();
      problems.length = 0;
      await page.reload();
      const fresh = await waitForState(running(1), 'Level1 after the corrupt file');
      assert.equal(fresh.level, 1);
      assert.equal(problems.length, 1, problems.join('\n'));
      assert.match(problems[0], /\[prefs\].*prefs\.dict.*moved it to/);
      const files = await page.evaluate(() => FS.readdir('/data'));
      assert.ok(files.some((f) => f.startsWith('prefs.dict.corrupt-')), files.join());
      // The move aside reaches IndexedDB before the next test reloads; a reload before that
      // would find the broken file again.
      await waitForSaved();
      problems.length = 0;
    });

  test('with the server gone the service worker still starts the game', async () => {
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
      {timeout: WAIT_MS});
    server.closeAllConnections();
    await new Promise((done) => server.close(done));
    const gone = await fetch(base).then(() => false, () => true);
    assert.ok(gone, 'the server no longer answers');
    await page.reload();
    const offline = await waitForState((s) => s.frames > 2 && s.scenes.some((n) => /^Level/.test(n)),
      'a level with no network');
    assert.ok(offline.level >= 1);
    assert.deepEqual(problems, []);
    writeFileSync(join(artifacts, 'done'), 'ok\n');
  });
});

// Presses W (the developer's win key) and waits until the counter shows the win.
async function win(target, level) {
  await target.keyboard.press('KeyW');
  return waitForState((s) => s.level === level, `the win to level ${level}`, target);
}

describe('progress as a player keeps it', () => {
  let own;
  let site2;
  let player;
  const seen = [];

  before(async () => {
    site2 = await serve(site, '127.0.0.1', 0);
    own = await launchProfile();
    player = own.context.pages()[0] || (await own.context.newPage());
    player.on('console', (m) => m.type() === 'error' && seen.push(m.text()));
    player.on('pageerror', (e) => seen.push(`page error: ${e.message}`));
  });
  after(async () => {
    await own?.close();
    site2?.closeAllConnections?.();
    site2?.close();
  });
  const url = () => `http://127.0.0.1:${site2.address().port}/?dev=1`;

  test('a win is kept by a reload at 0, 100 and 400 ms after it', async () => {
    await player.goto(url());
    await waitForState(running(1), 'Level1', player);
    for (const [wait, level] of [[0, 2], [100, 3], [400, 4]]) {
      await win(player, level);
      if (wait > 0) await player.waitForTimeout(wait);
      await player.reload();
      const again = await waitForState(running(level), `Level${level} after a reload ${wait} ms ` +
        'after the win', player);
      assert.equal(again.level, level, `reload ${wait} ms after the win`);
    }
    assert.deepEqual(seen, []);
  });

  test('a closed IndexedDB connection is opened again and the win is saved', async () => {
    await player.evaluate(() => window.cargoroadWeb.store.db.close());
    await win(player, 5);
    await waitForSaved(player);
    assert.equal(await noticeOf(player), null);
    await player.reload();
    assert.equal((await waitForState(running(5), 'Level5 after the reload', player)).level, 5);
  });

  // Headless Chromium does not enforce an overridden quota on IndexedDB, so the full disk is
  // played by the browser aborting every save transaction, as it does with QuotaExceededError.
  test('saves that the browser aborts (a full quota) show that progress cannot be saved, and ' +
    'saving resumes when space returns', async () => {
    await player.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      window.restoreSaving = () => {
        IDBObjectStore.prototype.put = put;
      };
      IDBObjectStore.prototype.put = function (...values) {
        const request = put.apply(this, values);
        this.transaction.abort();
        return request;
      };
    });
    await win(player, 6);
    await player.waitForFunction(() => window.cargoroadWeb.notice() === 'save', null,
      {timeout: WAIT_MS});
    assert.ok(await player.evaluate(() => window.cargoroadWeb.saving()), 'the win still waits');
    const text = await player.evaluate(() => document.getElementById('notice').textContent);
    assert.match(text, /cannot be saved/);
    // A retry that fails again keeps the notice and the win waiting.
    await player.waitForFunction(() => window.cargoroadWeb.saveFailures >= 2, null,
      {timeout: WAIT_MS});
    assert.equal(await noticeOf(player), 'save');
    await player.evaluate(() => window.restoreSaving());
    await player.waitForFunction(() => window.cargoroadWeb.notice() === null &&
      !window.cargoroadWeb.saving(), null, {timeout: WAIT_MS});
    seen.length = 0;
    await player.reload();
    assert.equal((await waitForState(running(6), 'Level6 after the reload', player)).level, 6);
  });

  test('one unreadable record leaves the rest of the folder loaded', async () => {
    await player.evaluate(() => new Promise((done, fail) => {
      const open = indexedDB.open('/data', 21);
      open.onsuccess = () => {
        const transaction = open.result.transaction(['FILE_DATA'], 'readwrite');
        transaction.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 33206,
          contents: 'not the bytes of a file'}, '/data/analytics.jsonl');
        transaction.oncomplete = () => {
          open.result.close();
          done();
        };
        transaction.onerror = () => fail(transaction.error);
      };
      open.onerror = () => fail(open.error);
    }));
    seen.length = 0;
    await player.reload();
    const loaded = await waitForState(running(6), 'Level6 with a bad record beside it', player);
    assert.equal(loaded.level, 6);
    assert.equal(seen.length, 1, seen.join('\n'));
    assert.match(seen[0], /analytics\.jsonl.*could not be read/);
    seen.length = 0;
  });

  test('a counter out of range is damage: the file is moved aside, the sound values kept',
    async () => {
      // {"Level": -5, "MaxLevelReached": 6} in CBOR, as the store writes it.
      await player.evaluate(() => {
        const text = (s) => [0x60 + s.length, ...[...s].map((c) => c.charCodeAt(0))];
        FS.writeFile('/data/prefs.dict',
          new Uint8Array([0xa2, ...text('Level'), 0x24, ...text('MaxLevelReached'), 0x06]));
      });
      await waitForSaved(player);
      seen.length = 0;
      await player.reload();
      const loaded = await waitForState(running(1), 'Level1 after the damaged counter', player);
      assert.equal(loaded.level, 1, 'the damaged level is left out (it reads as 1)');
      assert.equal(seen.length, 1, seen.join('\n'));
      assert.match(seen[0], /\[prefs\].*-5 of 'Level' is out of range.*moved it to/);
      const files = await player.evaluate(() => FS.readdir('/data'));
      assert.ok(files.some((f) => f.startsWith('prefs.dict.corrupt-')), files.join());
      // The ceiling survived: a win counts from level 1 and the ceiling grows to 7.
      await win(player, 2);
      await waitForSaved(player);
      seen.length = 0;
    });

  test('a second tab says the game is open elsewhere and writes nothing; taking over keeps ' +
    'the progress', async () => {
    const second = await own.context.newPage();
    second.on('pageerror', (e) => seen.push(`page error (second tab): ${e.message}`));
    await second.goto(url());
    await waitForScreen(second, 'elsewhere');
    assert.equal(await state(second), null, 'the second tab does not start the game');
    assert.equal((await state(player)).paused, false, 'the first tab plays on');
    // The second tab takes over: it starts, and the first one stops and says so.
    await second.click('#screen-button');
    await waitForState(running(2), 'Level2 in the second tab', second);
    await waitForScreen(player, 'elsewhere');
    await waitForState((s) => s.paused, 'the first tab to stop', player);
    // The first tab is now stale: whatever it changes is never saved.
    await player.evaluate(() => FS.writeFile('/data/prefs.dict', new Uint8Array([0xa0])));
    await win(second, 3);
    await waitForSaved(second);
    await second.close();
    // Back in the first tab, playing here reloads with what the second one saved.
    await player.click('#screen-button');
    const back = await waitForState(running(3), 'Level3 back in the first tab', player);
    assert.equal(back.level, 3, 'the stale tab did not move the level back');
    assert.equal(await screenOf(player), null);
    assert.deepEqual(seen, []);
  });

  test('a hidden page opens the pause panel, drops its input and falls silent until shown',
    async () => {
      // A key is the gesture that lets sound start.
      await player.keyboard.press('KeyQ');
      await player.waitForFunction(() => window.cargoroadWeb.audioContexts.length > 0 &&
        window.cargoroadWeb.audioContexts.every((c) => c.state === 'running'), null,
      {timeout: WAIT_MS});
      const before = await waitForState((s) => s.play === 'playing' && s.machine, 'play', player);
      await setHidden(player, true);
      await waitForState((s) => s.paused && s.play === 'pause', 'the pause panel', player);
      await player.waitForFunction(() => window.cargoroadWeb.audioContexts.every(
        (c) => c.state === 'suspended'), null, {timeout: WAIT_MS});
      // A touch while hidden is dropped: it neither steers now nor on return.
      const cdp = await own.context.newCDPSession(player);
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: 180, y: 480}]});
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [{x: 340, y: 480}]});
      await setHidden(player, false);
      const shown = await waitForState((s) => !s.paused && s.frames > before.frames + 3,
        'frames again', player);
      assert.equal(shown.play, 'pause', 'the pause panel is open on return');
      assert.equal(shown.timeScale, 0);
      await player.waitForFunction(() => window.cargoroadWeb.audioContexts.every(
        (c) => c.state === 'running'), null, {timeout: WAIT_MS});
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
      await cdp.detach();
      const later = await waitForState((s) => s.frames > shown.frames + 10, 'more frames', player);
      assert.equal(later.machine.z, before.machine.z, 'the machine stood still');
      assert.equal(later.machine.yaw, before.machine.yaw, 'nothing steered it');
      assert.deepEqual(seen, []);
    });
});

describe('downloads and updates', () => {
  let own;
  let folder;
  let server3;
  const served = [];

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'cargoroad-site-'));
    cpSync(site, folder, {recursive: true});
    server3 = await serve(folder, '127.0.0.1', 0);
    server3.on('request', (request, response) => response.on('finish',
      () => served.push({path: new URL(request.url, 'http://x').pathname, status: response.statusCode})));
    own = await launchProfile();
  });
  after(async () => {
    await own?.close();
    server3?.closeAllConnections?.();
    server3?.close();
    if (folder) rmSync(folder, {recursive: true, force: true});
  });

  test('the first visit downloads each file once; an update is offered at a calm moment',
    async () => {
      const tab = own.context.pages()[0] || (await own.context.newPage());
      const base3 = `http://127.0.0.1:${server3.address().port}/`;
      await tab.goto(base3);
      await waitForState(running(1), 'Level1', tab);
      await tab.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
        {timeout: WAIT_MS});
      for (const file of ['/cargoroad.wasm', '/cargoroad.data', '/cargoroad.js']) {
        const full = served.filter((r) => r.path === file && r.status === 200).length;
        assert.equal(full, 1, `${file} was downloaded ${full} times: ${JSON.stringify(served)}`);
      }
      assert.ok(served.some((r) => r.status === 304), 'the worker revalidated with 304s');
      // A new build: one page file changes, and so does the version.
      writeFileSync(join(folder, 'cargoroad_web.js'),
        readFileSync(join(folder, 'cargoroad_web.js'), 'utf8')
          .replace(/web\.version = '([^']*)'/, "web.version = '$1-next'") +
        '\nwindow.cargoroadBuild = 2;\n');
      writeFileSync(join(folder, 'sw.js'), readFileSync(join(folder, 'sw.js'), 'utf8')
        .replace(/const VERSION = '([^']*)'/, "const VERSION = '$1-next'"));
      served.length = 0;
      await tab.reload();
      // Every report checks that the offer never shows while a level is in play.
      await tab.evaluate(() => {
        const web = window.cargoroadWeb;
        const report = web.report;
        web.offeredInPlay = 0;
        web.report = (json) => {
          report(json);
          if (web.state.play === 'playing' && web.notice() === 'update') web.offeredInPlay++;
        };
      });
      // The new build is looked for a moment after the start and at each calm moment; it is
      // offered at a calm moment (here the pause panel), never in the middle of a level.
      const started = Date.now();
      await waitForState((s) => running(1)(s) && s.play === 'playing', 'Level1 in play', tab);
      await setHidden(tab, true);
      await setHidden(tab, false);
      await tab.waitForFunction(() => window.cargoroadWeb.notice() === 'update', null,
        {timeout: WAIT_MS});
      console.log(`the new build was offered ${Date.now() - started} ms after the next visit began`);
      assert.equal(await tab.evaluate(() => window.cargoroadWeb.offeredInPlay), 0,
        'never offered in the middle of a level');
      await tab.click('#notice-button');
      await tab.waitForFunction(() => window.cargoroadBuild === 2 && window.cargoroadWeb.state &&
        window.cargoroadWeb.state.frames > 2, null, {timeout: WAIT_MS});
      const full = served.filter((r) => r.path === '/cargoroad.wasm' && r.status === 200).length;
      assert.equal(full, 0, 'the unchanged wasm was not downloaded again');
    });

  test('analytics tries that fail print nothing on the player\'s console', async () => {
    // A collector that is gone: its port refuses every connection.
    const gone = createServer();
    await new Promise((done) => gone.listen(0, '127.0.0.1', done));
    const port = gone.address().port;
    await new Promise((done) => gone.close(done));
    await own.context.addInitScript((url) => {
      window.cargoroadAnalytics = {url, key: 'phc_gone'};
    }, `http://127.0.0.1:${port}`);
    const tab = own.context.pages()[0];
    await tab.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
      {timeout: WAIT_MS});
    const lines = [];
    tab.on('console', (message) => lines.push(`${message.type()}: ${message.text()}`));
    await tab.reload();
    await waitForState(running(1), 'Level1', tab);
    await tab.waitForFunction(() => window.cargoroadWeb.refusedTries >= 1, null,
      {timeout: WAIT_MS});
    const failed = lines.filter((line) => /Failed to load resource|ERR_CONNECTION/.test(line));
    assert.deepEqual(failed, []);
  });
});

describe('what cannot start says so', () => {
  let browser2;
  let server4;
  before(async () => {
    server4 = await serve(site, '127.0.0.1', 0);
    browser2 = await chromium.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true, args: BROWSER_ARGS});
  });
  after(async () => {
    await browser2?.close();
    server4?.closeAllConnections?.();
    server4?.close();
  });
  const base4 = () => `http://127.0.0.1:${server4.address().port}/`;

  test('a browser without WebGL 2', async () => {
    const fresh = await browser2.newContext(PHONE);
    await fresh.addInitScript(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
      };
    });
    const tab = await fresh.newPage();
    await tab.goto(base4());
    await waitForScreen(tab, 'webgl');
    const text = await tab.evaluate(() => document.getElementById('screen').innerText);
    assert.match(text, /WebGL 2/);
    assert.match(text, /Update the browser|hardware acceleration/);
    assert.equal(await tab.evaluate(() => !!document.getElementById('status')), false,
      'no endless "Loading..."');
    await fresh.close();
  });

  test('a download that fails (503), and a retry that works', async () => {
    const fresh = await browser2.newContext(PHONE);
    let refuse = true;
    await fresh.route('**/cargoroad.data', (route) => (refuse
      ? route.fulfill({status: 503, body: 'busy'}) : route.continue()));
    const tab = await fresh.newPage();
    await tab.goto(base4());
    await waitForScreen(tab, 'download');
    const text = await tab.evaluate(() => document.getElementById('screen').innerText);
    assert.match(text, /could not be downloaded/);
    assert.match(text, /Check your connection/);
    refuse = false;
    await tab.click('#screen-button');
    await waitForState(running(1), 'Level1 after the retry', tab);
    await fresh.close();
  });
});

// Phones of other shapes, one with a notch: the HUD's pause button lies inside the top bar and
// inside the safe area, and a tap on it pauses the game. The notch is the page's own measure
// (#safe-area's padding, which env(safe-area-inset-*) sets on a real phone) set by hand, since
// headless Chromium has no notch of its own.
// The pause button: the dark rounded square in the upper left quarter of a screenshot, as a box
// in CSS pixels (cssWidth is the page's width); null when there is none.
function darkSquareTopLeft({width, height, rgba}, cssWidth) {
  const ratio = width / cssWidth;
  let low = [Infinity, Infinity];
  let high = [-Infinity, -Infinity];
  for (let y = 0; y < height / 4; y++) {
    for (let x = 0; x < width / 4; x++) {
      const i = (y * width + x) * 4;
      const light = 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
      if (light < 70) {
        low = [Math.min(low[0], x), Math.min(low[1], y)];
        high = [Math.max(high[0], x), Math.max(high[1], y)];
      }
    }
  }
  if (!(high[0] > low[0])) return null;
  return {left: low[0] / ratio, top: low[1] / ratio, right: (high[0] + 1) / ratio,
    bottom: (high[1] + 1) / ratio};
}

describe('the HUD on phones of other shapes', () => {
  const phones = [
    {name: '390x844 with a notch', width: 390, height: 844, scale: 3, insets: {top: 47, bottom: 34}},
    {name: '412x915', width: 412, height: 915, scale: 2.625, insets: {top: 0, bottom: 0}},
  ];
  let shapeServer;
  let shapeBase;
  let shapeBrowser;

  before(async () => {
    shapeServer = await serve(site, '127.0.0.1', 0);
    shapeBase = `http://127.0.0.1:${shapeServer.address().port}/`;
    shapeBrowser = await chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
      args: BROWSER_ARGS});
  });

  after(async () => {
    await shapeBrowser?.close();
    shapeServer?.closeAllConnections?.();
    shapeServer?.close();
  });

  test('the canvas keeps its buffer while the scene\'s render scale steps down and back up',
    async () => {
      const phoneContext = await shapeBrowser.newContext({
        viewport: {width: 390, height: 844}, deviceScaleFactor: 3, hasTouch: true, isMobile: true,
      });
      const phonePage = await phoneContext.newPage();
      const errors = [];
      phonePage.on('pageerror', (error) => errors.push(error.message));
      const waitFor = (check, what) => waitForState(check, what, phonePage);
      const canvas = () => phonePage.evaluate(() => {
        const element = document.getElementById('canvas');
        return [element.width, element.height];
      });
      try {
        await phonePage.goto(`${shapeBase}?dev=1`);
        await waitFor((s) => running(1)(s) && s.machine !== null, 'Level1');
        await phonePage.evaluate(() => window.cargoroadWeb.forceRenderScale(1));
        const full = await waitFor((s) => s.sceneWidth === s.width && s.bufferRatio === 2,
          'the scene at full scale');
        // The buffer at the capped pixel ratio of 2.
        assert.equal(full.width, 780);
        assert.equal(full.height, 1688);
        assert.deepEqual(await canvas(), [780, 1688]);
        const frames = full.frames;
        for (const factor of [0.85, 0.5, 0.85, 1]) {
          await phonePage.evaluate((f) => window.cargoroadWeb.forceRenderScale(f), factor);
          const scaled = await waitFor((s) => s.frames > frames + 2 &&
            Math.abs(s.renderFactor - factor) < 1e-3 &&
            Math.abs(s.sceneWidth - Math.round(780 * factor)) <= 1, `the scene at ${factor}`);
          assert.equal(scaled.sceneHeight, Math.round(1688 * factor), `scene height at ${factor}`);
          // Screen, interface and canvas keep the buffer's pixels.
          assert.equal(scaled.width, 780, `width at ${factor}`);
          assert.equal(scaled.height, 1688, `height at ${factor}`);
          assert.deepEqual(await canvas(), [780, 1688], `canvas at ${factor}`);
        }
        // A player's page takes no forced scale: the frame rate alone sets it.
        await phonePage.goto(shapeBase);
        await waitFor((s) => running(1)(s) && s.machine !== null, 'Level1 (player)');
        const before = await waitFor((s) => s.frames > 0, 'a frame');
        // 0.6 is none of the steps (powers of 0.85, or the floor of 0.5).
        await phonePage.evaluate(() => window.cargoroadWeb.forceRenderScale(0.6));
        await phonePage.waitForTimeout(300);
        const after = await waitFor((s) => s.frames > before.frames + 2, 'more frames');
        assert.ok(Math.abs(after.width - 390 * after.bufferRatio) <= 1, `width ${after.width}`);
        assert.ok(Math.abs(after.renderFactor - 0.6) > 1e-3,
          `the factor follows the frame rate: ${after.renderFactor}`);
        assert.deepEqual(errors, []);
      } finally {
        await phoneContext.close();
      }
    });

  // The canvas's drawing buffer may change size between a tap and the frame that reads it (the
  // render scale's ladder, a turn of the phone): the tap must still land where it was aimed.
  test('a tap keeps its aim when the screen changes size before its frame', async () => {
    const phoneContext = await shapeBrowser.newContext({
      viewport: {width: 390, height: 844}, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
    });
    const phonePage = await phoneContext.newPage();
    const errors = [];
    phonePage.on('pageerror', (error) => errors.push(error.message));
    const waitFor = (check, what) => waitForState(check, what, phonePage);
    try {
      await phonePage.goto(shapeBase);
      const first = await waitFor((s) => running(1)(s) && s.machine !== null, 'Level1');
      await waitFor((s) => s.machine && Math.abs(s.machine.z - first.machine.z) > 0.5,
        'the machine to drive');
      // The pause button's middle, in CSS pixels: 390 wide is the narrow side of the interface's
      // 1080 x 1920, so the button keeps its place on the canvas when only the height changes.
      const file = join(artifacts, 'hud_tap_before_resize.png');
      const button = darkSquareTopLeft(decodePng(await phonePage.screenshot({path: file})), 390);
      assert.ok(button, `no pause button found (${file})`);
      const x = (button.left + button.right) / 2;
      const y = (button.top + button.bottom) / 2;
      // The tap and a shorter screen in one task of the page, so no frame comes between them.
      await phonePage.evaluate(({x, y}) => {
        const canvas = document.getElementById('canvas');
        const touch = (type, list) => canvas.dispatchEvent(new TouchEvent(type, {
          bubbles: true, cancelable: true, touches: type === 'touchend' ? [] : list,
          targetTouches: type === 'touchend' ? [] : list, changedTouches: list}));
        const point = [new Touch({identifier: 7, target: canvas, clientX: x, clientY: y})];
        touch('touchstart', point);
        touch('touchend', point);
        canvas.style.setProperty('height', '760px', 'important');
        window.dispatchEvent(new Event('resize'));
      }, {x, y});
      const resized = await waitFor((s) => Math.abs(s.height - 760 * s.bufferRatio) <= 1,
        'the shorter screen');
      await phonePage.waitForTimeout(800);
      const stopped = await state(phonePage);
      await phonePage.waitForTimeout(600);
      const later = await state(phonePage);
      assert.equal(later.timeScale, 0, `the pause panel stops the game's time (${resized.play})`);
      assert.equal(later.machine.z, stopped.machine.z, 'the machine stands still when paused');
      assert.deepEqual(errors, []);
    } finally {
      await phoneContext.close();
    }
  });

  for (const phone of phones) {
    test(`${phone.name}: the pause button is in the top bar, in the safe area, and tappable`,
      async () => {
        const phoneContext = await shapeBrowser.newContext({
          viewport: {width: phone.width, height: phone.height},
          deviceScaleFactor: phone.scale, hasTouch: true, isMobile: true,
        });
        await phoneContext.addInitScript(({top, bottom}) => {
          new MutationObserver((changes, observer) => {
            const element = document.getElementById('safe-area');
            if (!element) return;
            element.style.setProperty('padding', `${top}px 0px ${bottom}px 0px`, 'important');
            observer.disconnect();
          }).observe(document, {childList: true, subtree: true});
        }, phone.insets);
        const phonePage = await phoneContext.newPage();
        const errors = [];
        phonePage.on('pageerror', (error) => errors.push(error.message));
        const read = () => state(phonePage);
        const waitFor = (check, what) => waitForState(check, `${what} (${phone.name})`, phonePage);
        try {
          await phonePage.goto(shapeBase);
          const first = await waitFor((s) => running(1)(s) && s.machine !== null, 'Level1');
          // The drawing buffer is the screen's shape at a pixel ratio of at most 2 (lower only
          // on a device too slow for it, as SwiftShader may be, but not below 1); the scene in it
          // is drawn at the render scale's share of that.
          const drawn = first.bufferRatio;
          assert.ok(drawn <= Math.min(phone.scale, 2) + 1e-6 && drawn >= 1 - 1e-6,
            `buffer ratio ${drawn}`);
          assert.ok(Math.abs(first.width - phone.width * drawn) <= 2, `width ${first.width}`);
          assert.ok(Math.abs(first.height - phone.height * drawn) <= 2, `height ${first.height}`);
          assert.ok(Math.abs(first.sceneWidth - first.width * first.renderFactor) <= 1,
            `scene width ${first.sceneWidth} at ${first.renderFactor}`);
          // Driving: the machine is on its way before the tap.
          await waitFor((s) => s.machine && Math.abs(s.machine.z - first.machine.z) > 0.5,
            'the machine to drive');

          // The pause button: the dark rounded square in the upper left quarter of the picture.
          const file = join(artifacts, `hud_${phone.width}x${phone.height}.png`);
          const button = darkSquareTopLeft(decodePng(await phonePage.screenshot({path: file})),
            phone.width);
          assert.ok(button, `no pause button found (${file})`);
          // The bar is 220 of the interface's 1080 x 1920 units high, below the safe area's top.
          const unit = Math.min(phone.width / 1080, phone.height / 1920);
          const barBottom = phone.insets.top + 220 * unit;
          const where = `${JSON.stringify(button)} (${file})`;
          assert.ok(button.top >= phone.insets.top - 1, `below the notch: ${where}`);
          assert.ok(button.bottom <= barBottom + 1, `inside the bar, bottom ${barBottom}: ${where}`);
          assert.ok(button.left >= 0 && button.right <= phone.width, `on screen: ${where}`);
          assert.ok(button.right - button.left > 30 && button.bottom - button.top > 30,
            `a thumb's size: ${where}`);

          // A tap in its middle opens the pause panel: the game's time stops.
          const cdp = await phoneContext.newCDPSession(phonePage);
          const x = (button.left + button.right) / 2;
          const y = (button.top + button.bottom) / 2;
          await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y, id: 1}]});
          await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
          await cdp.detach();
          await phonePage.waitForTimeout(800);
          const stopped = await read();
          await phonePage.waitForTimeout(1000);
          const later = await read();
          assert.ok(later.frames > stopped.frames + 2, 'frames still run');
          assert.equal(later.machine.z, stopped.machine.z, 'the machine stands still when paused');
          assert.deepEqual(errors, []);
        } finally {
          await phoneContext.close();
        }
      });
  }
});
