// How soon the web build shows Level1: loads build-web/site in Debian's headless Chromium a few
// times, each in a fresh profile (nothing cached), and prints the time from navigation to the
// first frame with the level, and the bytes sent. Run after scripts/web, with the browser test's
// packages installed (tests/web/run does that):
//   node bench/web/start_bench.mjs [SITE] [RUNS]
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from '../../tests/web/node_modules/playwright-core/index.mjs';
import {serve} from '../../web/serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.argv[2] || join(root, 'build-web/site');
const runs = Number(process.argv[3] || 5);
const server = await serve(site, '127.0.0.1', 0);
const base = `http://127.0.0.1:${server.address().port}/`;
const args = ['--enable-unsafe-swiftshader', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');

const times = [];
for (let run = 0; run < runs; run++) {
  const profile = mkdtempSync(join(tmpdir(), 'cargoroad-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args,
    viewport: {width: 360, height: 640}, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
  });
  const page = context.pages()[0];
  let bytes = 0;
  page.on('response', async (response) => {
    const length = Number((await response.allHeaders())['content-length'] || 0);
    bytes += length;
  });
  await page.goto(base);
  await page.waitForFunction(() => window.cargoroadWeb?.state?.firstLevelFrameMs > 0, null,
    {timeout: 60000});
  const {ms, marks} = await page.evaluate(() => {
    const start = performance.getEntriesByType('navigation')[0].startTime;
    const web = window.cargoroadWeb;
    const steps = {};
    for (const [name, at] of Object.entries(web.marks)) steps[name] = Math.round(at - start);
    return {ms: web.state.firstLevelFrameMs - start, marks: steps};
  });
  times.push(ms);
  console.log(`run ${run + 1}: first Level1 frame ${ms.toFixed(0)} ms after navigation ` +
    `(${Object.entries(marks).map(([k, v]) => `${k} ${v} ms`).join(', ')}), ` +
    `${(bytes / 1024).toFixed(0)} KB sent (gzip)`);
  await context.close();
  rmSync(profile, {recursive: true, force: true});
}
times.sort((a, b) => a - b);
console.log(`median ${times[Math.floor(times.length / 2)].toFixed(0)} ms, best ` +
  `${times[0].toFixed(0)} ms, worst ${times[times.length - 1].toFixed(0)} ms over ${runs} loads`);
server.close();
