// How fast the web build draws on a slow phone: loads build-web/site in Debian's headless
// Chromium (SwiftShader, no GPU) as a phone of 390x844 CSS pixels at a pixel ratio of 3 and of 1,
// lets Level1 run, and prints the median frame rate over one-second windows, the share of frames
// that ran as a long task (over 50 ms), and the game's own work per frame (the engine's frame,
// its drawing calls included), each with the render scale on (the default) and off
// (?render=full: the screen's whole pixel ratio, no steps); then the buffer's and the scene's
// sizes at the end and the render scale's levels over the measured window. Pin it to two cores as a slow phone
// has them, after scripts/web and with the browser test's packages installed:
//   taskset -c 0,1 node bench/web/frame_bench.mjs [SITE] [SECONDS]
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from '../../tests/web/node_modules/playwright-core/index.mjs';
import {serve} from '../../web/serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.argv[2] || join(root, 'build-web/site');
const seconds = Number(process.argv[3] || 12);
const server = await serve(site, '127.0.0.1', 0);
const base = `http://127.0.0.1:${server.address().port}/`;
const args = ['--enable-unsafe-swiftshader', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

async function measure(ratio, query) {
  const profile = mkdtempSync(join(tmpdir(), 'cargoroad-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args,
    viewport: {width: 390, height: 844}, deviceScaleFactor: ratio, hasTouch: true, isMobile: true,
  });
  const page = context.pages()[0];
  await page.goto(base + query);
  await page.waitForFunction(() => window.cargoroadWeb?.state?.firstLevelFrameMs > 0, null,
    {timeout: 120000});
  // Each animation frame's time and the game's work in it, and the long tasks, recorded in the
  // page.
  await page.evaluate(() => {
    const web = window.cargoroadWeb;
    web.bench = {frames: [], work: [], long: 0, levels: []};
    const report = web.report;
    web.report = (json) => {
      report(json);
      web.bench.work.push(web.state.workMs);
      web.bench.levels.push(web.state.renderLevel ?? 0);
    };
    new PerformanceObserver((list) => {
      web.bench.long += list.getEntries().length;
    }).observe({type: 'longtask'});
    const tick = (at) => {
      web.bench.frames.push(at);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  // Two seconds to settle (the render scale finds its step), then the measured window.
  await page.waitForTimeout(2000);
  await page.evaluate(() => {
    const b = window.cargoroadWeb.bench;
    b.frames.length = 0;
    b.work.length = 0;
    b.levels.length = 0;
    b.long = 0;
  });
  await page.waitForTimeout(seconds * 1000);
  const bench = await page.evaluate(() => window.cargoroadWeb.bench);
  const last = await page.evaluate(() => window.cargoroadWeb.state);
  await context.close();
  rmSync(profile, {recursive: true, force: true});
  const perSecond = [];
  const first = bench.frames[0];
  for (const at of bench.frames) {
    const window = Math.floor((at - first) / 1000);
    perSecond[window] = (perSecond[window] || 0) + 1;
  }
  perSecond.pop();  // the last window is partial
  return {
    fps: median(perSecond.filter((n) => n !== undefined)),
    frames: bench.frames.length,
    longShare: bench.frames.length ? bench.long / bench.frames.length : NaN,
    workMs: median(bench.work),
    // The render scale's levels over the window: the lowest and highest, and the changes.
    levels: [Math.min(...bench.levels), Math.max(...bench.levels)],
    changes: bench.levels.filter((level, i) => i > 0 && level !== bench.levels[i - 1]).length,
    last,
  };
}

for (const ratio of [3, 1]) {
  for (const [name, query] of [['render scale off', '?render=full'], ['render scale on', '']]) {
    const r = await measure(ratio, query);
    console.log(`390x844 DPR ${ratio}, ${name}: median ${r.fps} fps, long tasks on ` +
      `${(100 * r.longShare).toFixed(0)}% of ${r.frames} frames, game's work ` +
      `${r.workMs.toFixed(1)} ms a frame (median); at the end buffer ` +
      `${r.last.width}x${r.last.height} (ratio ${r.last.bufferRatio ?? ratio}), scene ` +
      `${r.last.sceneWidth ?? r.last.width}x${r.last.sceneHeight ?? r.last.height} ` +
      `(factor ${r.last.renderFactor}); levels ${r.levels[0]} to ${r.levels[1]}, ` +
      `${r.changes} changes`);
  }
}
server.close();
