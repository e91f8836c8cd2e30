// Measures the pages as served by scripts/serve-web.py (gzip) in headless
// chromium, and prints what the README reports:
//   - the bytes each page transfers (compressed, as served; headers included)
//   - the time from navigation to the window being on the page (median of 7)
//   - a complete update on the demo page at 1 ms per transfer (from the busy
//     cursor to the outcome; and from the click to the outcome box) against
//     the bare loop of the same 1,236 transfers in the same page, alternated,
//     median of 7
//
//   node measure.mjs [site folder]     (default: build/web-test/site)
import { existsSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { ID, control, launch, serve, siteFromArgs } from './support.mjs';

const RUNS = 7;
const median = (v) => { const s = [...v].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

const site = siteFromArgs();
const server = await serve(site);
const browser = await launch();

// The bytes that one fresh load of `file` costs: every file the browser asked
// for (workers' scripts included), once each, fetched as a browser fetches it
// (gzip accepted), headers and bodies.
async function pageSize(file) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const urls = new Set();
  context.on('request', (request) => urls.add(request.url()));
  await page.goto(server.url + file);
  await page.waitForSelector('body[data-window-shown="yes"]');
  await page.waitForTimeout(500);
  await context.close();
  let transferred = 0;
  const files = [];
  for (const url of urls) {
    const { head, body } = await new Promise((resolve, reject) => {
      http.get(url, { headers: { 'Accept-Encoding': 'gzip, deflate, br' } }, (res) => {
        let bytes = 0;
        res.on('data', (chunk) => { bytes += chunk.length; });
        res.on('end', () => resolve({ head: Object.entries(res.headers).reduce((n, [k, v]) => n + k.length + String(v).length + 4, 17), body: bytes }));
      }).on('error', reject);
    });
    transferred += head + body;
    files.push(`${path.basename(new URL(url).pathname)} ${body}`);
  }
  return { transferred, files };
}

async function timeToWindow(file) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(server.url + file);
    await page.waitForSelector('body[data-window-shown="yes"]');
    times.push(await page.evaluate(() => performance.getEntriesByName('wzk-window-shown')[0].startTime));
    await context.close();
  }
  return median(times);
}

async function updateAgainstBareLoop() {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url + 'demo.html');
  await page.waitForFunction(([device, update]) => document.querySelector(device)?.value === 'wzk6804' &&
                                                  !document.querySelector(update)?.disabled,
                             [control(ID.DEVICE), control(ID.UPDATE)], { timeout: 10000 });
  await page.evaluate(() => {
    window.marks = {};
    new MutationObserver(() => {
      const busy = document.documentElement.classList.contains('wzk-busy');
      window.marks[busy ? 'busyOn' : 'busyOff'] = performance.now();
    }).observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    new MutationObserver(() => {
      if (document.querySelector('dialog.wzk-message[open]') && !window.marks.box) window.marks.box = performance.now();
    }).observe(document.body, { childList: true, subtree: true, attributes: true });
    document.addEventListener('click', () => { window.marks.click = performance.now(); }, true);
  });
  const run = [], click = [], bare = [], ratio = [];
  for (let i = 0; i < RUNS; i++) {
    const b = await page.evaluate(() => new Promise((resolve) => {
      Module.onBareLoop = resolve;
      Module._wzk_demo_bare_loop();
    }));
    if (b < 0) throw new Error('the bare loop failed');
    await page.evaluate(() => { window.marks = {}; });
    await page.click(control(ID.UPDATE));
    await page.waitForSelector('dialog.wzk-message[open]', { timeout: 30000 });
    const text = await page.$eval('dialog.wzk-message p', (p) => p.textContent);
    if (!text.startsWith('Update and Verify OK!')) throw new Error(`the update failed: ${text}`);
    const m = await page.evaluate(() => window.marks);
    await page.click('dialog.wzk-message[open] button');
    await page.waitForTimeout(300);
    bare.push(b);
    run.push(m.busyOff - m.busyOn);
    click.push(m.box - m.click);
    ratio.push((m.busyOff - m.busyOn) / b);
  }
  await context.close();
  return { run: median(run), click: median(click), bare: median(bare), ratio: median(ratio) };
}

const fmt = (n) => n.toFixed(0);
try {
for (const file of ['index.html', 'demo.html']) {
  if (!existsSync(path.join(site, file))) continue;
  const size = await pageSize(file);
  console.log(`${file}: ${size.transferred} bytes transferred, gzip, headers included — ${size.files.join(', ')}`);
  console.log(`${file}: window shown ${fmt(await timeToWindow(file))} ms after navigation (median of ${RUNS})`);
}
const u = await updateAgainstBareLoop();
console.log(`demo update, busy cursor to outcome: ${fmt(u.run)} ms; click to outcome box: ${fmt(u.click)} ms`);
console.log(`bare loop of the same transfers: ${fmt(u.bare)} ms; ratio update / bare ${u.ratio.toFixed(3)} (medians of ${RUNS})`);
} finally {
  await browser.close();
  server.stop();
}
