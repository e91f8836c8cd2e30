// The pages in a real browser: Debian's chromium, headless, against the demo
// page and against the updater page in front of a stand-in navigator.hid that
// answers as the controller's loader (fake-hid.js); the site served by
// scripts/serve-web.py and, where the page's service worker matters, by a
// plain static server that sends no headers of ours.
//
//   node run-tests.mjs [site folder]     (default: build/web-test/site)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ID, control, launch, root, serve, siteFromArgs } from './support.mjs';

const FAKE_HID = readFileSync(new URL('./fake-hid.js', import.meta.url), 'utf8');
const STEPS = 57;  // 56 blocks and the final version read
const OK_TEXT = 'Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223';
const TOO_HIGH = "Device version is higher than File version\nCan't be Updated!";
const KEEP_ALIVE = 0xE2, ERASE = 0xE3;
// The window's line under its controls while nothing is found, and beside "Unknown Device !".
const NO_CONTROLLER = 'No controller found: plug in the controller, and it shows here once it is found.';
const NOT_THE_LOADER =
  "This device has the controller's IDs and answers, but not as the controller's loader: it cannot be updated.";
// The test page carries the stand-in, so its program's own notice comes first.
const STANDIN = 'Test build: this program carries a stand-in firmware image that would break a real controller. ' +
  'Do not update a real controller with it.';
// The Linux window's advice, which the page gives when the browser may not open the controller.
const ACCESS_HINT = 'The controller is plugged in, but this user may not open it. Install the udev rule ' +
  '70-wzk6804.rules ("cmake --install" or the wzk6804-update .deb package does that), ' +
  'then unplug the controller and plug it in again.';
const noticeOf = (page) => page.$eval('#wzk-notice', (e) => (e.checkVisibility() ? e.innerText : ''));
const accessLine = (page) => page.$eval('#wzk-access', (e) => (e.checkVisibility() ? e.innerText : ''));

let browser, server, plain;
const servers = () => [server, plain];
const serverName = (s) => (s.plain ? 'a plain static server' : 'serve-web.py');

// A page in a fresh browser context. On a plain server a first visit reloads
// once under the service worker: `ready` waits for the window after it.
async function openPage(file, { fake = true, noHid = false, on = server, context = null, ready = on.plain,
                                contextOptions = {} } = {}) {
  context = context || await browser.newContext(contextOptions);
  if (fake && !context.fakeHid) await context.addInitScript(FAKE_HID);
  if (noHid) await context.addInitScript(() => { delete Navigator.prototype.hid; });
  context.fakeHid = context.fakeHid || fake;
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(on.url + file);
  if (ready) await page.waitForSelector('body[data-window-shown="yes"]', { timeout: 15000 });
  page.errors = errors;
  return page;
}

// What the page runs on: shared memory for its threads, and the version it shows.
const pageState = (page) => page.evaluate(() => ({
  isolated: self.crossOriginIsolated, sharedMemory: typeof SharedArrayBuffer === 'function',
  version: document.getElementById('wzk-version').textContent,
  controlled: navigator.serviceWorker.controller !== null,
}));

const value = (page, id) => page.$eval(control(id), (e) => e.value);
const enabled = (page, id) => page.$eval(control(id), (e) => !e.disabled);
// The bar as assistive technology has it (its value of its maximum), once
// the fill drawn on its canvas shows the same: as many of the canvas's columns
// filled as that share of its width, give or take the one at the fill's edge.
async function bar(page) {
  const sel = control(ID.PROGRESS);
  await page.waitForFunction((s) => {
    const e = document.querySelector(s), canvas = e.querySelector('canvas');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);  // what the bar's canvas last put on the screen
    const row = context.getImageData(0, canvas.height >> 1, canvas.width, 1).data;
    let filled = 0;
    for (let x = 0; x < canvas.width; x++) {
      const [r, g, b, a] = row.slice(4 * x, 4 * x + 4);
      if (a > 127 && g > r + 60 && g > b + 60) filled++;
    }
    const share = Number(e.getAttribute('aria-valuenow')) / Number(e.getAttribute('aria-valuemax'));
    return Math.abs(filled - share * canvas.width) <= 1;
  }, sel, { timeout: 3000 });
  return page.$eval(sel, (e) => ({ value: Number(e.getAttribute('aria-valuenow')), max: Number(e.getAttribute('aria-valuemax')) }));
}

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

test('demo: empty at first, then the simulated controller at V2.21, and a complete update, on both servers', async () => {
  for (const on of servers()) {
    // What the window shows as it comes up, before the controller is plugged in.
    const context = await browser.newContext();
    await context.addInitScript((ids) => new MutationObserver(() => {
      if (document.body?.dataset.windowShown !== 'yes' || window.atShown) return;
      window.atShown = ids.map((id) => {
        const e = document.querySelector(id);
        return e.tagName === 'BUTTON' ? e.disabled : e.value;
      });
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-window-shown'] }),
    [ID.FILE_VERSION, ID.DEVICE, ID.UPDATE].map(control));
    const page = await openPage('demo.html', { fake: false, on, context });
    await page.waitForSelector('body[data-window-shown="yes"]');
    assert.deepEqual(await page.evaluate(() => window.atShown), ['V2.23', '', true]);
    assert.equal(await page.isHidden('#wzk-connect'), true, 'the demo has no device chooser');
    const state = await pageState(page);
    assert.equal(state.isolated && state.sharedMemory, true, `isolated with shared memory on ${serverName(on)}`);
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
    await page.context().close();
  }
});

// The page's own layout in every language: each text of the window and of
// its About box within its control as chromium lays it out (a button's, a
// label's and a legend's text inside the element's content box, the Device
// field's longest text inside the field), with the catalogs the site
// carries.
async function cutTexts(page) {
  return page.evaluate(() => {
    const cut = [];
    const inside = (e) => {
      const r = e.getBoundingClientRect(), s = getComputedStyle(e);
      return { left: r.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft),
               right: r.right - parseFloat(s.borderRightWidth) - parseFloat(s.paddingRight),
               top: r.top + parseFloat(s.borderTopWidth), bottom: r.bottom - parseFloat(s.borderBottomWidth) };
    };
    const textBox = (e) => { const range = document.createRange(); range.selectNodeContents(e); return range.getBoundingClientRect(); };
    for (const e of document.querySelectorAll('.wzk-window .wzk-control')) {
      if (e.tagName === 'BUTTON' || e.tagName === 'LABEL') {
        const t = textBox(e), room = inside(e);
        if (t.width > room.right - room.left + 0.5 || t.height > room.bottom - room.top + 0.5)
          cut.push(`"${e.textContent}" needs ${t.width.toFixed(1)}x${t.height.toFixed(1)} px, has ${(room.right - room.left).toFixed(1)}x${(room.bottom - room.top).toFixed(1)}`);
      } else if (e.tagName === 'FIELDSET') {
        const legend = e.querySelector('legend'), t = textBox(legend), room = inside(e);
        if (t.right > room.right - 6)  // the margin after the title as before it
          cut.push(`"${legend.textContent}" ends at ${t.right.toFixed(1)} px, the box at ${room.right.toFixed(1)}`);
      } else if (e.tagName === 'INPUT' && e.id.endsWith('-1014')) {
        const canvas = document.createElement('canvas').getContext('2d');
        canvas.font = getComputedStyle(e).font;
        const text = wzkTr('Unknown Device !'), need = canvas.measureText(text).width, room = inside(e);
        if (need > room.right - room.left) cut.push(`"${text}" needs ${need.toFixed(1)} px, has ${(room.right - room.left).toFixed(1)}`);
      }
    }
    return cut;
  });
}

// Everything a person reads on the page, noted each time the page changes:
// the text of every shown element, the names and values an assistive
// technology reads from attributes, the fields' values and the page's title;
// and, for the boxes whose texts wrap (the notice and access lines, the
// refusals, the introduction, the message boxes), each text they showed.
function noteTexts() {
  window.__read = new Map();  // text -> where it was read
  window.__wrapped = new Map();  // "box\u0000text" -> {box, text}
  const note = (text, where) => { if (text && text.trim() && !window.__read.has(text)) window.__read.set(text, where); };
  const look = () => {
    if (!document.body) return;
    note(document.title, 'the title');
    const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      const e = n.parentElement;
      if (!e.closest('template, script, style') && e.checkVisibility()) note(n.data, `<${e.tagName.toLowerCase()} ${e.id || e.className}>`);
    }
    for (const e of document.querySelectorAll('[aria-label], [aria-valuetext], [title], [alt], [placeholder]')) {
      if (!e.checkVisibility()) continue;
      for (const a of ['aria-label', 'aria-valuetext', 'title', 'alt', 'placeholder'])
        note(e.getAttribute(a), `${a} of <${e.tagName.toLowerCase()} ${e.id || e.className}>`);
    }
    for (const e of document.querySelectorAll('input')) if (e.checkVisibility()) note(e.value, `the value of ${e.id}`);
    for (const [box, selector] of [['notice', '#wzk-notice'], ['access', '#wzk-access'], ['refusal', '#wzk-unsupported'],
                                   ['intro', '.wzk-intro'], ['message', 'dialog.wzk-message[open] p']]) {
      const e = document.querySelector(selector);
      if (e && e.checkVisibility() && e.textContent.trim()) window.__wrapped.set(`${box}\u0000${e.textContent}`, { box, text: e.textContent });
    }
  };
  // From when page.js has put the page's own texts into the owner's language.
  document.addEventListener('DOMContentLoaded', () => {
    look();
    new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  });
}
const readTexts = (page) => page.evaluate(() => ({ read: [...window.__read], wrapped: [...window.__wrapped.values()] }));

// A text that came through the pseudo-locale is in brackets; what is left
// outside them may be the controller's own terms (its name, version strings,
// hexadecimal numbers), figures and punctuation, never a word.
const OWN_TERMS = /wzk6804|\bV[0-9A-F]+\.[0-9A-F]+(?:\.\d+)?\b|\b0x[0-9A-F]+\b/g;
const outsideCatalogs = (text) => /\p{L}/u.test(text.replace(/\[[^[\]]*\]/g, '').replace(OWN_TERMS, ''));

// Makes the `nth` report of command `code` from now on (the last device plugged in) fail to reach the device.
const failCommand = (page, code, nth = 1) => page.evaluate(([c, n]) => {
  const d = window.__fakeHid.state.offered.at(-1), send = d.sendReport.bind(d);
  let seen = 0;
  d.sendReport = (id, data) => {
    const b = new Uint8Array(data.buffer ? data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength) : data);
    if (b[0] === 0xA5 && b[1] === c && ++seen === n)
      return Promise.reject(new DOMException('Failed to write the report.', 'NotAllowedError'));
    return send(id, data);
  };
}, [code, nth]);

// The pages under the pseudo-locale, driven through every state that shows a
// text: the test page's notice and lines with nothing found, with another
// firmware, with a controller the browser may not open (on Linux and
// elsewhere), every outcome of a run and what it leaves on the line; the
// demo page; the About box; and each refusal of a browser that cannot run
// the page. Resolves to what was read and to the wrapped boxes' texts.
let pseudoRun = null;
const PSEUDO = 'en@pseudo';
function throughEveryState() {
  pseudoRun = pseudoRun || (async () => {
    const read = [], wrapped = [];
    let visits = 0;
    const visit = async (file, { fake = true, on = server, init = [], contextOptions = {}, act = async () => {} } = {}) => {
      const visit = ++visits;
      const context = await browser.newContext(contextOptions);
      await context.addInitScript((lang) => Object.defineProperty(Navigator.prototype, 'languages', { get: () => [lang] }), PSEUDO);
      await context.addInitScript(noteTexts);
      for (const script of init) await context.addInitScript(script);
      const page = await openPage(file, { fake, on, context, ready: false });
      await act(page);
      const texts = await readTexts(page);
      read.push(...texts.read.map(([text, where]) => ({ text, where: `${file} (visit ${visit}): ${where}` })));
      wrapped.push(...texts.wrapped);
      assert.deepEqual(page.errors, [], file);
      await context.close();
    };
    const shown = (page) => page.waitForSelector('body[data-window-shown="yes"]', { timeout: 15000 });
    const refused = (page) => page.waitForSelector('#wzk-unsupported:not([hidden])', { timeout: 15000 });
    const run = async (page, device, fail) => {
      await page.evaluate((d) => window.__fakeHid.plug(d), device);
      await waitValue(page, ID.DEVICE, 'wzk6804');
      await page.waitForFunction((sel) => !document.querySelector(sel).disabled, control(ID.UPDATE));
      if (fail) await failCommand(page, ...fail);
      await page.click(control(ID.UPDATE));
      await messageBox(page);
      await dismiss(page);
      await page.evaluate(() => window.__fakeHid.unplug(window.__fakeHid.state.offered.at(-1)));
      await waitValue(page, ID.DEVICE, '');
    };
    await visit('index.html', { act: async (page) => {
      await shown(page);
      await page.keyboard.press('F1');
      await page.click('dialog.wzk-window[open] button');
      await page.waitForSelector('dialog.wzk-window', { state: 'detached' });
      const other = await page.evaluateHandle(() => window.__fakeHid.plug({ marker: 0x0015 }));
      await page.waitForFunction((sel) => document.querySelector(sel).value !== '', control(ID.DEVICE));
      await page.evaluate((d) => window.__fakeHid.unplug(d), other);
      await waitValue(page, ID.DEVICE, '');
      await page.evaluate(() => window.__fakeHid.plug({ openFails: true }, false));
      await page.click('#wzk-connect');
      await page.waitForSelector('#wzk-access:not([hidden])', { timeout: 5000 });
      await page.evaluate(() => window.__fakeHid.unplug(window.__fakeHid.first()));
      // Every outcome: success, a failure at each step, the refused newer firmware.
      for (const [device, fail] of [[{}], [{ failDataOf: 30 }], [{ version: 0x0230 }], [{ loseFinalVersion: true }],
                                    [{}, [0xE1]], [{}, [0xE3]], [{}, [0xE4]], [{}, [0xE5]], [{}, [0xE1, 2]]])
        await run(page, device, fail);
    } });
    // The advice for a browser elsewhere than on Linux.
    await visit('index.html', {
      init: [() => Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => ({ platform: 'Windows' }) })],
      act: async (page) => {
        await shown(page);
        await page.evaluate(() => window.__fakeHid.plug({ openFails: true }));
        await page.waitForSelector('#wzk-access:not([hidden])', { timeout: 5000 });
      } });
    await visit('demo.html', { fake: false, act: async (page) => { await shown(page); await waitValue(page, ID.DEVICE, 'wzk6804'); } });
    // The refusals: no WebHID, no secure page, too old a browser, no service
    // workers on a plain host, and a first visit whose files could not be kept.
    await visit('index.html', { fake: false, init: [() => { delete Navigator.prototype.hid; }], act: refused });
    await visit('index.html', { init: [() => Object.defineProperty(window, 'isSecureContext', { get: () => false })], act: refused });
    await visit('index.html', { init: [() => { delete WebAssembly.Suspending; }], act: refused });
    await visit('index.html', { on: plain, contextOptions: { serviceWorkers: 'block' }, act: refused });
    // The worker checks each file it keeps against its digest: a host that
    // serves another page.css fails its install.
    const folder = mkdtempSync(path.join(os.tmpdir(), 'wzk-site-'));
    let changed = null;
    try {
      cpSync(site, folder, { recursive: true });
      appendFileSync(path.join(folder, 'page.css'), '\n');
      changed = await serve(folder, { plain: true });
      await visit('index.html', { on: changed, act: refused });
    } finally {
      if (changed) await changed.stop();
      rmSync(folder, { recursive: true, force: true });
    }
    return { read, wrapped };
  })();
  return pseudoRun;
}

test('the pseudo-locale run: every text the pages show, in every state, comes from a catalog', async () => {
  const { read, wrapped } = await throughEveryState();
  const left = read.filter((r) => outsideCatalogs(r.text)).map((r) => `${r.where}: ${JSON.stringify(r.text)}`);
  assert.deepEqual([...new Set(left)], [], 'texts that did not come from a catalog');
  // What the run went through, as the boxes showed it.
  const boxes = new Set(wrapped.map((w) => w.box));
  assert.deepEqual([...boxes].sort(), ['access', 'intro', 'message', 'notice', 'refusal']);
  assert.ok(wrapped.filter((w) => w.box === 'message').length >= 9, `${wrapped.filter((w) => w.box === 'message').length} message texts`);
  assert.ok(wrapped.filter((w) => w.box === 'refusal').length >= 5, `${wrapped.filter((w) => w.box === 'refusal').length} refusals`);
});

// The wrapped boxes' texts of the pseudo-locale run, each in the language of
// the page's catalog, put into its box on the page as the program puts it
// there (a message box the program opened), and measured there: a box whose
// content is wider or taller than the box cuts its text. Each bracketed
// part is the catalog's text of the message whose pseudo-locale text it is,
// with the figures it showed.
// A compiled catalog of the build's (the program's own tables are made of
// these): each msgid's text, plural forms by their first.
function readMo(name) {
  const mo = readFileSync(path.join(siteFromArgs(), '../share/locale', name, 'LC_MESSAGES/wzk6804-update.mo'));
  assert.equal(mo.readUInt32LE(0), 0x950412de, `${name}: a little-endian .mo file`);
  const count = mo.readUInt32LE(8), ids = mo.readUInt32LE(12), strs = mo.readUInt32LE(16);
  const at = (table, i) => mo.subarray(mo.readUInt32LE(table + 8 * i + 4), mo.readUInt32LE(table + 8 * i + 4) + mo.readUInt32LE(table + 8 * i))
    .toString('utf8').split('\0')[0];
  const catalog = {};
  for (let i = 0; i < count; i++) if (at(ids, i)) catalog[at(ids, i)] = at(strs, i);
  return catalog;
}

async function cutWrapped(page, wrapped, name) {
  return page.evaluate(([samples, pseudoCatalog, catalog]) => {
    const DIRECTIVE = /%(?:\d+\$)?[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z)?[diouxXsc]/g;
    // The longest first: "[%d öƒ %d]" would match any text with an "öƒ" in it.
    const messages = Object.entries(pseudoCatalog).map(([id, text]) => ({ id, literal: text.replace(DIRECTIVE, '').length,
      pattern: new RegExp('^' + text.split(DIRECTIVE).map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/%%/g, '%'))
        .join('(.*?)') + '$', 's') })).sort((a, b) => b.literal - a.literal);
    const translated = (text) => text.replace(/\[[^[\]]*\]/g, (part) => {
      const m = messages.find((x) => x.pattern.test(part));
      if (!m) throw new Error(`no message shows as ${part}`);
      const values = part.match(m.pattern).slice(1);
      return (catalog[m.id] || m.id).replace(DIRECTIVE, () => values.shift()).replace(/%%/g, '%');
    });
    const cut = [];
    const measure = (box, e, text) => {
      if (e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight)
        cut.push(`${box}: ${JSON.stringify(text)} takes ${e.scrollWidth}x${e.scrollHeight} px, the box gives ${e.clientWidth}x${e.clientHeight}`);
    };
    const dialog = document.querySelector('dialog.wzk-message[open]');
    // Its button has the fixed size of the desktop's: its text within it.
    const ok = dialog.querySelector('button'), range = document.createRange();
    range.selectNodeContents(ok);
    const okText = range.getBoundingClientRect(), okBox = ok.getBoundingClientRect(), okStyle = getComputedStyle(ok);
    const okRoom = [okBox.width - parseFloat(okStyle.borderLeftWidth) - parseFloat(okStyle.borderRightWidth),
                    okBox.height - parseFloat(okStyle.borderTopWidth) - parseFloat(okStyle.borderBottomWidth)];
    if (okText.width > okRoom[0] + 0.5 || okText.height > okRoom[1] + 0.5)
      cut.push(`the message box's button: "${ok.textContent}" needs ${okText.width.toFixed(1)}x${okText.height.toFixed(1)} px, ` +
               `has ${okRoom[0].toFixed(1)}x${okRoom[1].toFixed(1)}`);
    for (const { box, text } of samples) {
      const shown = translated(text);
      if (box === 'message') {
        const p = dialog.querySelector('p'), was = p.textContent;
        p.textContent = shown;
        measure(box, dialog, shown);
        measure(box, p, shown);
        p.textContent = was;
      } else {
        const e = document.querySelector({ notice: '#wzk-notice', access: '#wzk-access', refusal: '#wzk-unsupported', intro: '.wzk-intro' }[box]);
        const was = [e.textContent, e.hidden];
        e.textContent = shown;
        e.hidden = false;
        measure(box, e, shown);
        [e.textContent, e.hidden] = was;
      }
    }
    return cut;
  }, [wrapped, readMo(PSEUDO), readMo(name)]);
}

test('every text fits its control or box in every language: the window, the About box, the lines, the refusals and the message boxes', async () => {
  const catalogs = readFileSync(path.join(siteFromArgs(), 'catalogs.js'), 'utf8');
  const names = Object.keys(JSON.parse(catalogs.slice(catalogs.indexOf('{'), catalogs.lastIndexOf('}') + 1)));
  assert.ok(names.length >= 13, `the twelve catalogs and the pseudo-locale: ${names}`);
  const { wrapped } = await throughEveryState();
  const cutIn = [];
  for (const name of names) {
    const context = await browser.newContext();
    // The browser's languages, as its settings would give them.
    await context.addInitScript((lang) => Object.defineProperty(Navigator.prototype, 'languages', { get: () => [lang] }),
                                name.replace('_', '-'));
    const page = await openPage('index.html', { context });
    await page.waitForSelector('body[data-window-shown="yes"]');
    assert.equal(await page.evaluate(() => document.documentElement.lang), name.replace('_', '-'));
    let cut = await cutTexts(page);
    await page.keyboard.press('F1');
    await page.waitForSelector('dialog.wzk-window[open]', { timeout: 5000 });
    cut = cut.concat(await cutTexts(page));
    await page.click('dialog.wzk-window[open] button');
    await page.waitForSelector('dialog.wzk-window', { state: 'detached' });
    // A message box of the program's own, which the measurement fills with each text in turn.
    await page.evaluate(() => window.__fakeHid.plug({ version: 0x0230 }));
    await waitValue(page, ID.DEVICE, 'wzk6804');
    await page.click(control(ID.UPDATE));
    await messageBox(page);
    cut = cut.concat(await cutWrapped(page, wrapped, name));
    if (name === PSEUDO)
      for (const line of cut) console.log(`a third longer does not fit: ${line}`);
    else
      cutIn.push(...cut.map((line) => `${name}: ${line}`));
    assert.deepEqual(page.errors, []);
    await context.close();
  }
  assert.deepEqual(cutIn, [], 'texts cut');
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

test("the window's line: what to do while nothing is found, what Unknown Device ! means, gone for the loader", async () => {
  const page = await openPage('index.html');
  await page.waitForSelector('body[data-window-shown="yes"]');
  await page.waitForFunction((t) => document.getElementById('wzk-notice').innerText === t, `${STANDIN}\n${NO_CONTROLLER}`);
  const other = await page.evaluateHandle(() => window.__fakeHid.plug({ marker: 0x0015 }));
  await waitValue(page, ID.DEVICE, 'Unknown Device !');
  assert.equal(await noticeOf(page), `${STANDIN}\n${NOT_THE_LOADER}`);
  await page.evaluate((d) => window.__fakeHid.unplug(d), other);
  await waitValue(page, ID.DEVICE, '');
  assert.equal(await noticeOf(page), `${STANDIN}\n${NO_CONTROLLER}`);
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0223 }));
  await waitValue(page, ID.DEVICE, 'wzk6804');
  await page.waitForFunction((sel) => !document.querySelector(sel).disabled, control(ID.UPDATE));
  assert.equal(await noticeOf(page), STANDIN, 'the loader found, at the carried version too: Update is offered');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('connect: a cancelled chooser leaves the page as it is; a chosen controller the browser may not open gets the Linux advice', async () => {
  const page = await openPage('index.html');
  await page.waitForSelector('body[data-window-shown="yes"]');
  const device = await page.evaluateHandle(() => window.__fakeHid.plug({ openFails: true }, false));
  const before = await noticeOf(page);
  // Cancelled, as a browser says it either way: nothing changes, nothing is thrown.
  for (const answer of ['no-device', 'empty']) {
    await page.evaluate((a) => { window.__fakeHid.state.chooser = a; }, answer);
    await page.click('#wzk-connect');
    await page.waitForTimeout(1500);  // a search and more
    assert.equal(await value(page, ID.DEVICE), '', answer);
    assert.equal(await noticeOf(page), before, answer);
    assert.equal(await accessLine(page), '', answer);
    assert.equal(await page.evaluate((d) => d.opened, device), false, answer);
  }
  // Chosen, but the browser may not open it: the advice, under the program's notice.
  await page.evaluate(() => { window.__fakeHid.state.chooser = 'pick'; });
  await page.click('#wzk-connect');
  await page.waitForFunction(() => document.getElementById('wzk-access').checkVisibility(), null, { timeout: 5000 });
  assert.equal(await accessLine(page), ACCESS_HINT);
  assert.equal(await value(page, ID.DEVICE), '');
  assert.equal(await noticeOf(page), before, 'the notice stays as it was');
  assert.equal(await page.evaluate(() => {
    const n = document.getElementById('wzk-notice'), a = document.getElementById('wzk-access');
    return n.compareDocumentPosition(a) & Node.DOCUMENT_POSITION_FOLLOWING;
  }), 4, 'under the notice');
  // The rule installed and the controller plugged in again: opened, and the advice goes.
  await page.evaluate((d) => { window.__fakeHid.unplug(d); d.openFails = false; }, device);
  await page.waitForFunction(() => !document.getElementById('wzk-access').checkVisibility());
  await page.evaluate((d) => window.__fakeHid.plug(d), device);
  await waitValue(page, ID.DEVICE, 'wzk6804');
  assert.equal(await accessLine(page), '');
  assert.deepEqual(page.errors, []);
  await page.context().close();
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

test('a complete update over WebHID on both servers: every report 64 bytes with report ID 0, the flash is the image', async () => {
  for (const on of servers()) {
    const page = await openPage('index.html', { on });
    const state = await pageState(page);
    assert.equal(state.isolated && state.sharedMemory, true, `isolated with shared memory on ${serverName(on)}`);
    await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
    await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
    // Every position the bar takes: each change's old value, then the last one.
    await page.evaluate((sel) => {
      window.barSeen = [];
      new MutationObserver((records) => records.forEach((r) => window.barSeen.push(Number(r.oldValue))))
        .observe(document.querySelector(sel), { attributes: true, attributeFilter: ['aria-valuenow'], attributeOldValue: true });
      // A run with no latency is over in a moment: the busy cursor is noted as it comes.
      new MutationObserver(() => { if (document.documentElement.classList.contains('wzk-busy')) window.busySeen = true; })
        .observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    }, control(ID.PROGRESS));
    await page.click(control(ID.UPDATE));
    const box = await messageBox(page);
    assert.equal(await page.evaluate(() => window.busySeen), true, 'busy during the run');
    // The bar moved block by block, each step shown on its own.
    const seen = await page.evaluate((sel) => [...window.barSeen, Number(document.querySelector(sel).getAttribute('aria-valuenow'))],
                                     control(ID.PROGRESS));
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
    await page.context().close();
  }
});

// A host that lacks the script drawing the bar's fill: the update still runs
// to its outcome, and the bar's values still reach assistive technology.
test('without the bar\'s worker script the update still completes', async () => {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  await context.route('**/progress-worker.js', (route) => route.fulfill({ status: 404, body: '' }));
  const page = await openPage('index.html', { context });
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
  await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
  await page.click(control(ID.UPDATE));
  const box = await messageBox(page);
  assert.deepEqual(box, { caption: 'OK', text: OK_TEXT, button: 'OK' });
  assert.deepEqual(await page.$eval(control(ID.PROGRESS), (e) => [e.getAttribute('aria-valuenow'), e.getAttribute('aria-valuemax')]),
                   [String(STEPS), String(STEPS)]);
  await context.close();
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

test('after a run the line above the window says what state the controller is in, until the next run starts', async () => {
  const FIXED = STANDIN;
  const cases = [
    { name: 'a failure at block 30', device: { failDataOf: 30 }, box: 'Device Rom Update error!', bar: 30,
      line: "The controller's firmware is now incomplete: the update ended after 30 of the 56 blocks. " +
        'A complete update finishes it: keep the controller plugged in (or plug it in again) and update again.' },
    { name: 'a refused downgrade', device: { version: 0x0230 }, box: TOO_HIGH, bar: 0,
      line: "Nothing was written: the controller's firmware is as it was." },
    // The box shows the version read before the update, as it always has.
    { name: 'a lost final version reply', device: { loseFinalVersion: true }, bar: STEPS,
      box: 'Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0221',
      line: 'The controller did not report its new version, but every block was written and verified.' },
    { name: 'a clean success', device: {}, box: OK_TEXT, bar: STEPS, line: '' },
  ];
  const page = await openPage('index.html');
  await page.waitForSelector('body[data-window-shown="yes"]');
  // What the line reads as each time it changes, as a user reads it (its
  // rendered text, line breaks included), with the Update clicks so far.
  await page.evaluate((sel) => {
    const notice = document.getElementById('wzk-notice');
    window.clicks = 0;
    window.noticeSeen = [];
    document.addEventListener('click', (e) => { if (e.target.closest(sel)) window.clicks++; }, true);
    new MutationObserver(() => {
      const seen = [notice.checkVisibility() ? notice.innerText : '', window.clicks];
      const last = window.noticeSeen.at(-1);
      if (!last || last[0] !== seen[0]) window.noticeSeen.push(seen);
    }).observe(notice, { childList: true, characterData: true, subtree: true, attributes: true });
  }, control(ID.UPDATE));
  const shown = () => page.$eval('#wzk-notice', (e) => (e.checkVisibility() ? e.innerText : ''));
  assert.equal(await shown(), `${FIXED}\n${NO_CONTROLLER}`);
  // The line's changes as they should come: the window's own notice, what to
  // do while nothing is found, and what the last run left.
  const expected = [];
  const expect = (text, clicks) => { if ((expected.at(-1) || [`${FIXED}\n${NO_CONTROLLER}`])[0] !== text) expected.push([text, clicks]); };
  for (const [i, c] of cases.entries()) {
    const lines = c.line ? `${FIXED}\n${c.line}` : FIXED;
    const previous = i > 0 ? cases[i - 1].line : '';
    expect(previous ? `${FIXED}\n${previous}` : FIXED, i);  // plugged in
    expect(FIXED, i + 1);  // the run starts
    expect(lines, i + 1);  // and ends
    expect(c.line ? `${FIXED}\n${NO_CONTROLLER}\n${c.line}` : `${FIXED}\n${NO_CONTROLLER}`, i + 1);  // pulled out
    await page.evaluate((options) => window.__fakeHid.plug(options), c.device);
    await waitValue(page, ID.DEVICE, 'wzk6804');
    await page.waitForFunction((sel) => !document.querySelector(sel).disabled, control(ID.UPDATE));
    await page.click(control(ID.UPDATE));
    const box = await messageBox(page);
    assert.equal(box.text, c.box, c.name);
    assert.equal((await bar(page)).value, c.bar, c.name);
    await dismiss(page);
    assert.equal(await shown(), lines, c.name);
    await page.evaluate(() => window.__fakeHid.unplug(window.__fakeHid.state.offered.at(-1)));
    await waitValue(page, ID.DEVICE, '');
    assert.equal(await shown(), c.line ? `${FIXED}\n${NO_CONTROLLER}\n${c.line}` : `${FIXED}\n${NO_CONTROLLER}`,
                 `${c.name}: the line stays with the controller gone, under what to do`);
  }
  assert.deepEqual(await page.evaluate(() => window.noticeSeen), expected);
  assert.deepEqual(page.errors, []);
});

// The program's waits on the page's main thread end by their time limits when
// nothing answers: each unanswered read waits its 1.5 s and as long again for a
// late reply, no less, and the run then ends with an error.
test('silent in mid-update: the reads wait out their limits, then an error', async () => {
  const page = await openPage('index.html');
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
  await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
  // Silent from the write request of block 3 on: the version read, then 19
  // reports per block, the write request the 18th (keep-alives not counted).
  await page.evaluate(() => {
    const d = window.__fakeHid.first();
    const receive = d.receive.bind(d);
    let n = 0;
    d.receive = (r) => {
      const keepAlive = r[1] === 0xA5 && r[2] === 0xE2 && r[3] === 0x5A && r[4] === (0xE2 ^ 0xFF);
      if (!keepAlive && ++n === 1 + 3 * 19 + 18) d.silent = true;
      receive(r);
    };
  });
  const start = Date.now();
  await page.click(control(ID.UPDATE));
  const box = await messageBox(page);
  const took = Date.now() - start;
  assert.deepEqual(box, { caption: 'Error', text: 'Checksum error!', button: 'OK' });
  assert.equal((await bar(page)).value, 3);
  // The write reply's read and the checksum reply's read, each 1.5 s and 1.5 s more.
  assert.ok(took >= 4 * 1500, `the run ended after ${took} ms`);
  await dismiss(page);
});

test('a second click during a run starts nothing', async () => {
  const page = await openPage('index.html');
  await page.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
  await waitValue(page, ID.DEVICE_VERSION, 'V2.21');
  await page.click(control(ID.UPDATE));
  await page.waitForFunction((sel) => Number(document.querySelector(sel).getAttribute('aria-valuenow')) >= 5, control(ID.PROGRESS));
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

test('the policy refuses a script from elsewhere and one written into the page, on both servers', async () => {
  for (const on of servers()) {
    const page = await openPage('index.html', { on, ready: true });
    // The same server under another name is another origin; its page.js is a
    // real script that would run if the policy let it.
    const other = on.url.replace('127.0.0.1', 'localhost');
    const refused = await page.evaluate((src) => new Promise((resolve) => {
      // Each policy in force reports (the page's own and its worker's header).
      const seen = new Set();
      document.addEventListener('securitypolicyviolation', (e) => seen.add(`${e.effectiveDirective} ${e.blockedURI}`));
      setTimeout(() => resolve({ seen: [...seen].sort(), ran: window.__injected === true }), 1000);
      const inline = document.createElement('script');
      inline.textContent = 'window.__injected = true;';
      document.body.appendChild(inline);
      const outside = document.createElement('script');
      outside.src = src;
      outside.onload = () => { window.__injected = true; };
      document.body.appendChild(outside);
    }), other + 'page.js');
    assert.deepEqual(refused, { seen: [`script-src-elem ${other}page.js`, 'script-src-elem inline'], ran: false },
                     serverName(on));
    await page.context().close();
  }
});

test('a script that is not the one the page names is refused (integrity)', async () => {
  for (const file of ['page.js', 'index.js']) {
    // Without the service worker, so that the browser's own fetch is the one changed.
    const context = await browser.newContext({ serviceWorkers: 'block' });
    await context.route(`**/${file}`, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, body: (await response.text()) + '\n;' });
    });
    const refused = context.waitForEvent('console', {
      predicate: (m) => m.text().includes("Failed to find a valid digest in the 'integrity' attribute"), timeout: 10000 });
    const page = await openPage('index.html', { context });
    assert.match((await refused).text(), new RegExp(file.replace('.', '\\.')));
    await page.waitForTimeout(500);
    assert.equal(await page.$$eval('.wzk-window', (w) => w.length), 0, `${file}: no window`);
    await context.close();
  }
});

test('without service workers: a plain host\'s page says so and what to do, one with the headers runs', async () => {
  for (const on of servers()) {
    const page = await openPage('index.html', { on, ready: false, contextOptions: { serviceWorkers: 'block' } });
    if (on.plain) {
      const note = page.getByRole('alert');
      await note.waitFor();
      assert.match(await note.innerText(), /does not allow service workers.*open the page in a normal window/s);
      assert.equal(await page.$$eval('.wzk-window', (w) => w.length), 0);
    } else {
      await page.waitForSelector('body[data-window-shown="yes"]');
      assert.equal((await pageState(page)).isolated, true);
    }
    await page.context().close();
  }
});

test('offline: once visited, the page opens and updates with the server gone; a next version replaces it', async () => {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'wzk-site-'));
  let local;
  try {
    cpSync(site, folder, { recursive: true });
    local = await serve(folder, { plain: true });
    const { url, port } = local;
    const first = await openPage('index.html', { on: local });
    const context = first.context();
    const visited = await pageState(first);
    assert.equal(visited.controlled, true);
    await first.close();
    await local.stop();
    local = null;
    await assert.rejects(fetch(url + 'index.html'), 'nothing answers at the address any more');
    const offline = await openPage('index.html', { context, on: { url }, ready: true });
    assert.deepEqual(await pageState(offline), visited);
    await offline.evaluate(() => window.__fakeHid.plug({ version: 0x0221 }));
    await waitValue(offline, ID.DEVICE_VERSION, 'V2.21');
    await offline.click(control(ID.UPDATE));
    assert.deepEqual(await messageBox(offline), { caption: 'OK', text: OK_TEXT, button: 'OK' });
    await dismiss(offline);
    await offline.close();
    // The next version of the site at the same address: the page shows it
    // at the next visit, having been reloaded once under its new worker.
    execFileSync('python3', [path.join(root, 'web/make-site.py'), folder, path.join(site, '../site.json'),
                             '--version', '99.0.0.1'], { stdio: 'ignore' });
    local = await serve(folder, { plain: true, port });
    const next = await openPage('index.html', { context, on: local, ready: false });
    let shown = '';
    for (const start = Date.now(); !shown.startsWith('Page version 99.0.0.1 (') && Date.now() - start < 15000;)
      shown = await next.waitForTimeout(100).then(() => next.textContent('#wzk-version')).catch(() => '');  // across the reload
    await next.waitForSelector('body[data-window-shown="yes"]');
    const worker = readFileSync(path.join(folder, 'service-worker.js'), 'utf8');
    assert.equal((await pageState(next)).version, `Page version ${worker.match(/const VERSION = '([^']+)'/)[1]}`);
    assert.equal((await pageState(next)).isolated, true);
  } finally {
    if (local) await local.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});

const site = siteFromArgs();
server = await serve(site);
plain = await serve(site, { plain: true });
browser = await launch();
let failed = 0;
process.on('exit', () => { server.stop(); plain.stop(); });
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
plain.stop();
console.log(`web: ${chosen.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
