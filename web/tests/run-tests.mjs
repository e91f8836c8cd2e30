// The pages in a real browser: Debian's chromium, headless, against the demo
// page and against the updater page in front of a stand-in navigator.hid that
// answers as the controller's loader (fake-hid.js).
//
//   node run-tests.mjs [site folder]     (default: build/web-test/site)
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ID, control, launch, root, serve, siteFromArgs } from './support.mjs';

const FAKE_HID = readFileSync(new URL('./fake-hid.js', import.meta.url), 'utf8');
const STEPS = 57;  // 56 blocks and the final version read
const OK_TEXT = 'Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223';
const TOO_HIGH = "Device version is higher than File version\nCan't be Updated!";
const KEEP_ALIVE = 0xE2, ERASE = 0xE3;

let browser, server;

async function openPage(file, { fake = true, noHid = false } = {}) {
  const context = await browser.newContext();
  if (fake) await context.addInitScript(FAKE_HID);
  if (noHid) await context.addInitScript(() => { delete Navigator.prototype.hid; });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(server.url + file);
  page.errors = errors;
  return page;
}

const value = (page, id) => page.$eval(control(id), (e) => e.value);
const enabled = (page, id) => page.$eval(control(id), (e) => !e.disabled);
const bar = (page) => page.$eval(control(ID.PROGRESS), (e) => ({ value: e.value, max: e.max }));

async function waitValue(page, id, text, timeout = 5000) {
  await page.waitForFunction(([sel, t]) => document.querySelector(sel)?.value === t, [control(id), text], { timeout });
}

// The open message box: its caption (the dialog's accessible name) and text.
async function messageBox(page, timeout = 20000) {
  const box = await page.waitForSelector('dialog.wzk-message[open]', { timeout });
  return box.evaluate((d) => ({
    caption: document.getElementById(d.getAttribute('aria-labelledby')).textContent,
    text: d.querySelector('p').textContent,
    button: d.querySelector('button').textContent,
  }));
}
const dismiss = (page) => page.click('dialog.wzk-message[open] button');

// Reports the stand-in device received, as arrays of 65 bytes.
const sent = (page) => page.evaluate(() => window.__fakeHid.first().log.map((l) => l.report));

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('demo: empty at first, then the simulated controller at V2.21, and a complete update', async () => {
  const page = await openPage('demo.html', { fake: false });
  await page.waitForSelector('body[data-window-shown="yes"]');
  assert.equal(await value(page, ID.FILE_VERSION), 'V2.23');
  assert.equal(await value(page, ID.DEVICE), '');
  assert.equal(await enabled(page, ID.UPDATE), false);
  assert.equal(await page.isHidden('#wzk-connect'), true, 'the demo has no device chooser');
  await waitValue(page, ID.DEVICE, 'wzk6804');
  await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
  await page.waitForFunction((sel) => !document.querySelector(sel).disabled, control(ID.UPDATE));
  await page.click(control(ID.UPDATE));
  const box = await messageBox(page);
  assert.deepEqual(box, { caption: 'OK', text: OK_TEXT, button: 'OK' });
  assert.deepEqual(await bar(page), { value: STEPS, max: STEPS });
  assert.equal(await value(page, ID.DEVICE_VERSION), 'V2.23');
  await dismiss(page);
  await page.waitForSelector('dialog.wzk-message', { state: 'detached' });
  assert.deepEqual(page.errors, []);
});

test('the page is accessible: labelled read-only fields, a named bar, About from its link and from F1', async () => {
  const page = await openPage('index.html');
  await page.waitForSelector('body[data-window-shown="yes"]');
  for (const [id, label] of [[ID.DEVICE, 'Device:'], [ID.DEVICE_VERSION, 'Device Version:'], [ID.FILE_VERSION, 'File Version:']]) {
    const field = page.getByLabel(label, { exact: true });
    assert.equal(await field.getAttribute('id'), control(id).slice(1), label);
    assert.equal(await field.evaluate((e) => e.readOnly && e.tagName), 'INPUT', label);
  }
  assert.equal(await page.getByRole('progressbar', { name: 'Update Progress' }).count(), 1);
  assert.equal(await page.getByRole('button', { name: 'Connect a controller…' }).isVisible(), true);
  // The About box from its link and from F1, each a modal dialog with its OK.
  for (const open of [() => page.click('a.wzk-about'), () => page.keyboard.press('F1')]) {
    await open();
    const about = page.getByRole('dialog', { name: 'About' });
    await about.waitFor();
    assert.match(await about.innerText(), /wzk6804 firmware update V2\.23\.20170114/);
    await about.getByRole('button', { name: 'OK' }).click();
    await about.waitFor({ state: 'detached' });
  }
});

test('identification: a loader is shown with its version, other or silent firmware as unknown', async () => {
  const cases = [
    { device: { version: 0x0221 }, text: 'wzk6804', version: 'V2.21', update: true },
    { device: { version: 0x0A05 }, text: 'wzk6804', version: 'VA.05', update: true },
    { device: { marker: 0x0015 }, text: 'Unknown Device !', version: '', update: false },
    // No reply at all: the read gives up at the read limit (1.5 s).
    { device: { silent: true }, text: 'Unknown Device !', version: '', update: false },
  ];
  for (const c of cases) {
    const page = await openPage('index.html');
    await page.evaluate((d) => window.__fakeHid.plug(d), c.device);
    await waitValue(page, ID.DEVICE, c.text);
    assert.equal(await value(page, ID.DEVICE_VERSION), c.version, JSON.stringify(c));
    assert.equal(await enabled(page, ID.UPDATE), c.update, JSON.stringify(c));
    await page.context().close();
  }
});

test('the test page, which carries the stand-in image, never lists a real device', async () => {
  const page = await openPage('index.html');
  // A device that answers as the loader but counts as one of the browser's
  // own HIDDevice objects, as a real controller would.
  await page.evaluate(() => {
    Object.defineProperty(HIDDevice, Symbol.hasInstance, { value: (o) => o != null && o.real === true });
    const real = window.__fakeHid.plug({ version: 0x0221 });
    real.real = true;
    window.__real = real;
  });
  await page.waitForTimeout(2500);  // two searches and more
  assert.equal(await value(page, ID.DEVICE), '');
  assert.equal(await page.evaluate(() => window.__real.opened || window.__real.log.length > 0), false);
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
  await waitValue(page, ID.DEVICE, 'wzk6804');  // the tests' own devices are found as ever
  await page.context().close();
});

test('connect: the chooser is asked for the controller only, and a replugged one is found without asking', async () => {
  const page = await openPage('index.html');
  await page.waitForSelector('body[data-window-shown="yes"]');
  await page.evaluate(() => window.__fakeHid.plug({}, false));  // present, not yet granted
  await page.waitForTimeout(1500);
  assert.equal(await value(page, ID.DEVICE), '', 'a device the user has not granted stays unseen');
  await page.click('#wzk-connect');
  await waitValue(page, ID.DEVICE, 'wzk6804');
  assert.deepEqual(await page.evaluate(() => window.__fakeHid.state.requests),
                   [{ filters: [{ vendorId: 0x0079, productId: 0x1836 }] }]);
  await page.evaluate(() => window.__fakeHid.unplug(window.__fakeHid.first()));
  await waitValue(page, ID.DEVICE, '');
  assert.equal(await enabled(page, ID.UPDATE), false);
  await page.evaluate(() => window.__fakeHid.plug(window.__fakeHid.first()));
  await waitValue(page, ID.DEVICE, 'wzk6804');
  assert.equal(await page.evaluate(() => window.__fakeHid.state.requests.length), 1);
});

// Both in the page, to the millisecond: the plug just after a search of the
// page's bus, the pull just after a keep-alive, so that the clock alone would
// need its whole wait (1,000 ms and 200 ms) to see either.
test('device events: a connect is searched for at once, a disconnect clears the window at once', async () => {
  const page = await openPage('index.html');
  await page.waitForSelector('body[data-window-shown="yes"]');
  const plugToShown = await page.evaluate((field) => new Promise((resolve) => {
    const hid = window.__fakeHid;
    const before = hid.state.listings;
    const plugAfterASearch = () => {
      if (hid.state.listings === before) { setTimeout(plugAfterASearch, 1); return; }
      hid.plug({ version: 0x0221 });
      const start = performance.now();
      const look = () => document.querySelector(field).value === 'wzk6804'
        ? resolve(performance.now() - start) : setTimeout(look, 1);
      look();
    };
    plugAfterASearch();
  }), control(ID.DEVICE));
  assert.ok(plugToShown < 600, `shown ${plugToShown.toFixed(0)} ms after the plug`);
  assert.equal(await page.evaluate(() => window.__fakeHid.first().misuse.length), 0);

  const pullToCleared = await page.evaluate((field) => new Promise((resolve) => {
    const device = window.__fakeHid.first();
    const from = device.log.length;
    const pullAfterAKeepAlive = () => {
      if (!device.log.slice(from).some((l) => l.report[1] === 0xA5 && l.report[2] === 0xE2)) {
        setTimeout(pullAfterAKeepAlive, 1);
        return;
      }
      window.__fakeHid.unplug(device);
      const start = performance.now();
      const look = () => document.querySelector(field).value === ''
        ? resolve(performance.now() - start) : setTimeout(look, 1);
      look();
    };
    pullAfterAKeepAlive();
  }), control(ID.DEVICE));
  assert.ok(pullToCleared < 150, `cleared ${pullToCleared.toFixed(0)} ms after the pull`);
  await waitValue(page, ID.DEVICE_VERSION, '', 1000);
  assert.equal(await enabled(page, ID.UPDATE), false);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a complete update over WebHID: every report 64 bytes with report ID 0, the flash is the image', async () => {
  const page = await openPage('index.html');
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
  await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
  // Every position the bar takes: each change's old value, then the last one.
  await page.evaluate((sel) => {
    window.barSeen = [];
    new MutationObserver((records) => records.forEach((r) => window.barSeen.push(Number(r.oldValue))))
      .observe(document.querySelector(sel), { attributes: true, attributeFilter: ['value'], attributeOldValue: true });
  }, control(ID.PROGRESS));
  await page.click(control(ID.UPDATE));
  await page.waitForSelector('html.wzk-busy');
  const box = await messageBox(page);
  // The bar moved block by block, each step shown on its own.
  const seen = await page.evaluate((sel) => [...window.barSeen, document.querySelector(sel).value], control(ID.PROGRESS));
  assert.deepEqual(seen.filter((v, i) => v !== seen[i - 1]), Array.from({ length: STEPS + 1 }, (_, i) => i));
  assert.deepEqual(box, { caption: 'OK', text: OK_TEXT, button: 'OK' });
  assert.deepEqual(await bar(page), { value: STEPS, max: STEPS });
  assert.equal(await value(page, ID.DEVICE_VERSION), 'V2.23');
  assert.equal(await page.$eval('html', (e) => e.classList.contains('wzk-busy')), false);
  const device = await page.evaluate(() => {
    const d = window.__fakeHid.first();
    return { misuse: d.misuse, erases: d.erases, lengths: [...new Set(d.log.map((l) => l.length))],
             ids: [...new Set(d.log.map((l) => l.report[0]))], version: d.stampedVersion() };
  });
  assert.deepEqual(device.misuse, []);
  assert.deepEqual(device.erases, new Array(56).fill(1));
  assert.deepEqual(device.lengths, [64]);
  assert.deepEqual(device.ids, [0]);
  assert.equal(device.version, 0x0223);
});

test('newer firmware: refused without Shift, written over with Shift held at the click', async () => {
  const cases = [
    { shift: false, caption: 'Error', text: TOO_HIGH, erases: 0 },
    { shift: true, caption: 'OK', text: 'Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223', erases: 56 },
  ];
  for (const c of cases) {
    const page = await openPage('index.html');
    await page.evaluate(() => window.__fakeHid.plug({ version: 0x0230 }));
    await waitValue(page, ID.DEVICE_VERSION, 'V2.30');
    await page.click(control(ID.UPDATE), { modifiers: c.shift ? ['Shift'] : [] });
    const box = await messageBox(page);
    assert.equal(box.caption, c.caption, JSON.stringify(c));
    assert.equal(box.text, c.text);
    const erases = await page.evaluate(() => window.__fakeHid.first().erases.reduce((a, b) => a + b, 0));
    assert.equal(erases, c.erases);
    await page.context().close();
  }
});

test('unplugged in mid-update: an error, then the window empties', async () => {
  const page = await openPage('index.html');
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
  await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
  // Gone at the 4th data report of block 3: the version read, then 19 reports per block.
  await page.evaluate(() => { const d = window.__fakeHid.first(); d.counted = 0; d.vanishAt = 1 + 3 * 19 + 5; });
  await page.click(control(ID.UPDATE));
  const box = await messageBox(page);
  assert.deepEqual(box, { caption: 'Error', text: 'Device Rom Update error!', button: 'OK' });
  assert.equal((await bar(page)).value, 3);
  await dismiss(page);
  await waitValue(page, ID.DEVICE, '');
  assert.equal(await value(page, ID.DEVICE_VERSION), '');
  assert.equal(await enabled(page, ID.UPDATE), false);
  assert.equal((await bar(page)).value, 0);
});

test('a second click during a run starts nothing', async () => {
  const page = await openPage('index.html');
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
  await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
  await page.click(control(ID.UPDATE));
  await page.waitForFunction((sel) => document.querySelector(sel).value >= 5, control(ID.PROGRESS));
  await page.click(control(ID.UPDATE), { force: true });
  const box = await messageBox(page);
  assert.equal(box.caption, 'OK');
  await dismiss(page);
  await page.waitForTimeout(1500);
  assert.equal(await page.$$eval('dialog.wzk-message', (d) => d.length), 0, 'no second run, no second box');
  const reports = await sent(page);
  assert.equal(reports.filter((r) => r[2] === ERASE && r[9] === 0).length, 1, 'block 0 erased once');
});

test('leaving the page during a run asks first, and the run goes on', async () => {
  const page = await openPage('index.html');
  // Slow replies, so that the run is surely still going when the page is left.
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221, delay: 4 }));
  await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
  const asked = [];
  page.on('dialog', (d) => { asked.push(d.type()); d.dismiss(); });
  await page.click(control(ID.UPDATE));
  await page.waitForSelector('html.wzk-busy');
  await page.close({ runBeforeUnload: true });
  await page.waitForTimeout(500);
  assert.deepEqual(asked, ['beforeunload']);
  assert.equal(page.isClosed(), false, 'the page stays while the run goes on');
  assert.equal((await messageBox(page, 60000)).caption, 'OK', 'the run went on to its end');
});

test('keep-alives every 200 ms while idle, none during a run', async () => {
  const page = await openPage('index.html');
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
  await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
  await page.waitForTimeout(2500);
  const times = await page.evaluate(() => window.__fakeHid.first().log
    .filter((l) => l.report[2] === 0xE2 && l.report[1] === 0xA5).map((l) => l.t));
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  assert.ok(gaps.length >= 9, `${gaps.length} gaps in 2.5 s`);
  for (const g of gaps) assert.ok(g >= 190 && g <= 300, `a gap of ${g.toFixed(1)} ms`);
  await page.click(control(ID.UPDATE));
  await messageBox(page);
  const log = await page.evaluate(() => window.__fakeHid.first().log.map((l) => [l.report[1], l.report[2]]));
  const firstErase = log.findIndex(([a, c]) => a === 0xA5 && c === ERASE);
  const lastCheck = log.findLastIndex(([a, c]) => a === 0xA5 && c === 0xE5);
  assert.ok(log.slice(firstErase, lastCheck).every(([a, c]) => !(a === 0xA5 && c === KEEP_ALIVE)));
});

test('a browser without WebHID is told which browsers the page needs', async () => {
  const page = await openPage('index.html', { fake: false, noHid: true });
  const note = page.getByRole('alert');
  await note.waitFor();
  assert.match(await note.innerText(), /Chrome, Microsoft Edge or Opera/);
  await page.waitForTimeout(500);
  assert.equal(await page.$$eval('.wzk-window', (w) => w.length), 0, 'no window without WebHID');
});

const site = siteFromArgs();
server = await serve(site);
browser = await launch();
let failed = 0;
process.on('exit', () => server.stop());
// WZK_WEB_TESTS=<words>: only the tests whose names contain them.
const only = process.env.WZK_WEB_TESTS;
const chosen = tests.filter((x) => !only || x.name.includes(only));
for (const t of chosen) {
  const start = Date.now();
  try {
    await t.fn();
    console.log(`ok - ${t.name} (${Date.now() - start} ms)`);
  } catch (e) {
    failed++;
    console.log(`not ok - ${t.name}\n  ${String(e.stack || e).split('\n').join('\n  ')}`);
  }
  for (const c of browser.contexts()) await c.close();
}
await browser.close();
server.stop();
console.log(`web: ${chosen.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
