// Measures the pages in headless chromium, served by scripts/serve-web.py
// (gzip, the isolating headers) and by a plain static server (no headers:
// the page's service worker isolates it), and prints what the README reports:
//   - the bytes each page transfers from serve-web.py (compressed, as served;
//     headers included)
//   - the time from navigation to the window being on the page, on a first
//     visit (on the plain server: the reload under the service worker
//     included) and on a later one, from the service worker's files (median
//     of 7 each)
//   - a complete update on the updater page over the stand-in WebHID device
//     at 1 ms per transfer (each report sent, each reply), from the busy
//     cursor to the outcome, against a bare WebHID client of the same
//     transfers on the page's main thread (bench/webhid_bare_client.js) on a
//     device of its own, alternated, median of 7; once with the stand-in's
//     times kept by delayed tasks (as the tests' stand-in keeps them), and
//     once by a device clock of its own, which hands each report's
//     completion and each reply to the page as a task the moment it is due,
//     as the browser's process hands a real device's
//
//   node measure.mjs [site folder]     (default: build/web-test/site)
//   WZK_MEASURE=update: the update against the bare client only
//   WZK_MEASURE_RUNS=n: n of each in place of 7
//   WZK_MEASURE_STAND_IN=tasks|clock: that stand-in's timing only
import { existsSync, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { ID, control, launch, serve, siteFromArgs } from './support.mjs';

const FAKE_HID = readFileSync(new URL('./fake-hid.js', import.meta.url), 'utf8');
const BARE_CLIENT = readFileSync(new URL('../../bench/webhid_bare_client.js', import.meta.url), 'utf8');
const RUNS = Number(process.env.WZK_MEASURE_RUNS) || 7;
const TIMING = { transfer: 1, delay: 1 };  // ms per report sent, and until its reply
const STAND_INS = [['delayed tasks', TIMING, 'tasks'], ['a device clock', { ...TIMING, deviceClock: true }, 'clock']]
  .filter(([, , name]) => !process.env.WZK_MEASURE_STAND_IN || process.env.WZK_MEASURE_STAND_IN === name);
const median = (v) => { const s = [...v].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

const site = siteFromArgs();
const browser = await launch();

// The bytes that one fresh load of `file` costs: every file the browser asked
// for (workers' scripts and the service worker's own fetches included), once
// each, fetched as a browser fetches it (gzip accepted), headers and bodies.
async function pageSize(server, file) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const urls = new Set();
  context.on('request', (request) => urls.add(request.url()));
  await page.goto(server.url + file);
  await page.waitForSelector('body[data-window-shown="yes"]');
  await page.waitForTimeout(1500);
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

// From navigation to the window, on a first visit of a fresh browser context
// and on the visit after it. Counted from the first navigation, so that a
// reload on the way is part of it.
async function timeToWindow(server, file) {
  const first = [], again = [];
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext();
    for (const times of [first, again]) {
      const page = await context.newPage();
      const start = Date.now();
      await page.goto(server.url + file);
      await page.waitForSelector('body[data-window-shown="yes"]', { timeout: 20000 });
      const shown = await page.evaluate(() => performance.timeOrigin + performance.getEntriesByName('wzk-window-shown')[0].startTime);
      times.push(shown - start);
      if (times === first)  // the files kept before the next visit
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
      await page.close();
    }
    await context.close();
  }
  return { first: median(first), again: median(again) };
}

async function updateAgainstBareClient(server, timing) {
  // The device clock is a worker made from the stand-in's own text, which
  // the page's policy (workers from the site alone) would refuse.
  const context = await browser.newContext({ bypassCSP: !!timing.deviceClock });
  await context.addInitScript(FAKE_HID);
  await context.addInitScript(BARE_CLIENT);
  const page = await context.newPage();
  await page.goto(server.url + 'index.html');
  await page.waitForSelector('body[data-window-shown="yes"]', { timeout: 20000 });
  await page.evaluate((timing) => window.__fakeHid.plug({ version: 0x0221, ...timing }), timing);
  await page.waitForFunction(([version, update]) => document.querySelector(version)?.value === 'V2.21' &&
                                                   !document.querySelector(update)?.disabled,
                             [control(ID.DEVICE_VERSION), control(ID.UPDATE)], { timeout: 10000 });
  await page.evaluate(() => {
    window.marks = {};
    new MutationObserver(() => {
      const busy = document.documentElement.classList.contains('wzk-busy');
      window.marks[busy ? 'busyOn' : 'busyOff'] = performance.now();
    }).observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
  });
  const update = async () => {
    await page.evaluate(() => { window.marks = { sentBefore: window.__fakeHid.first().log.length }; });
    // The box is awaited on the page itself: Playwright's own waiting would
    // call into the page every so often while the run is timed, which the
    // bare client's run is spared.
    const outcome = page.evaluate(() => new Promise((resolve, reject) => {
      const limit = setTimeout(() => reject(new Error('no outcome within 30 s')), 30000);
      const seen = new MutationObserver(() => {
        if (document.querySelector('dialog.wzk-message[open]')) { seen.disconnect(); clearTimeout(limit); resolve(); }
      });
      seen.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['open'] });
    }));
    await page.click(control(ID.UPDATE));
    await outcome;
    const text = await page.$eval('dialog.wzk-message p', (p) => p.textContent);
    if (!text.startsWith('Update and Verify OK!')) throw new Error(`the update failed: ${text}`);
    const m = await page.evaluate(() => window.marks);
    await page.click('dialog.wzk-message[open] button');
    await page.waitForTimeout(300);
    return m;
  };
  // The first update gives the transfers the bare client makes: each report
  // the run sent, from its first version read to its last, and whether it
  // read a reply after it (the loader answers every command but the
  // keep-alive, which the monitor may send before the run; data reports get none).
  const firstRun = await update();
  const transfers = await page.evaluate((from) => {
    const isCommand = (r) => r[1] === 0xA5 && r[3] === 0x5A && r[4] === (r[2] ^ 0xFF);
    const sent = window.__fakeHid.first().log.slice(from).map((l) => l.report)
      .filter((r) => !(isCommand(r) && r[2] === 0xE2));
    const first = sent.findIndex((r) => isCommand(r) && r[2] === 0xE1);
    const last = sent.findLastIndex((r) => isCommand(r) && r[2] === 0xE1);
    return sent.slice(first, last + 1).map((r) => [r.slice(1), isCommand(r)]);
  }, firstRun.sentBefore);
  const replies = transfers.filter(([, reply]) => reply).length;
  const bareClient = () => page.evaluate((args) => window.__wzkBareClient(args), { transfers, timing });
  const run = [], bare = [], ratio = [];
  for (let i = 0; i < RUNS; i++) {
    const b = await bareClient();
    const m = await update();
    bare.push(b);
    run.push(m.busyOff - m.busyOn);
    ratio.push((m.busyOff - m.busyOn) / b);
  }
  await context.close();
  return { sent: transfers.length, replies, run: median(run), bare: median(bare), ratio: median(ratio) };
}

const fmt = (n) => n.toFixed(0);
const servers = [['serve-web.py', await serve(site)], ['a plain static server', await serve(site, { plain: true })]];
try {
  for (const [name, server] of servers) {
    console.log(`--- ${name}`);
    for (const file of process.env.WZK_MEASURE === 'update' ? [] : ['index.html', 'demo.html']) {
      if (!existsSync(path.join(site, file))) continue;
      if (!server.plain) {
        const size = await pageSize(server, file);
        console.log(`${file}: ${size.transferred} bytes transferred, gzip, headers included — ${size.files.join(', ')}`);
      }
      const t = await timeToWindow(server, file);
      console.log(`${file}: window shown ${fmt(t.first)} ms after navigation on a first visit, ${fmt(t.again)} ms on the next (medians of ${RUNS})`);
    }
    if (!existsSync(path.join(site, 'index.html'))) continue;
    for (const [clock, timing] of STAND_INS) {
      const u = await updateAgainstBareClient(server, timing);
      console.log(`stand-in timed by ${clock}: update of ${u.sent} reports and ${u.replies} replies, busy cursor to outcome: ` +
                  `${fmt(u.run)} ms; bare WebHID client on the main thread: ${fmt(u.bare)} ms; ratio ${u.ratio.toFixed(3)} ` +
                  `(medians of ${RUNS})`);
    }
  }
} finally {
  await browser.close();
  for (const [, server] of servers) await server.stop();
}
