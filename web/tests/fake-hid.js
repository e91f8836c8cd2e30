// A stand-in for the browser's navigator.hid, installed into the updater page
// before its scripts run. Its devices answer as the controller's loader does:
// the five commands, 56 KiB of flash that is written deciphered, checksums over
// what was written, the version stamped in the firmware. Every report the page
// sends is logged with its time, and the tests can plug, unplug and grant.
(() => {
  const VENDOR = 0x0079, PRODUCT = 0x1836;
  const APP_START = 0x2000, BLOCK = 1024, BLOCKS = 56, STAMP = 0x100;
  // The simulated loader's cipher (sim/loader_cipher.h).
  const key = (address) => {
    let x = (Math.imul(address, 0x9E3779B1) ^ 0x6B5A17C3) >>> 0;
    x = (x ^ (x >>> 15)) >>> 0;
    x = Math.imul(x, 0x2C1B3C6D) >>> 0;
    x = (x ^ (x >>> 12)) >>> 0;
    return x & 0xFF;
  };
  const isCommand = (r) => r[1] === 0xA5 && r[3] === 0x5A && r[4] === (r[2] ^ 0xFF) && r[2] >= 0xE1 && r[2] <= 0xE5;
  const u32 = (r, at) => (r[at] | r[at + 1] << 8 | r[at + 2] << 16 | r[at + 3] << 24) >>> 0;

  // Later by `ms`, as a task of its own (timers set from timers would be
  // held back to 4 ms by the browser after a few in a row).
  const later = (f, ms) => (typeof scheduler !== 'undefined' && scheduler.postTask
    ? scheduler.postTask(f, { delay: ms }) : setTimeout(f, ms));

  // A device's own clock, for measuring: a real controller takes a report and
  // answers in its own time, and the browser's process hands the page each
  // answer (and each sent report's completion) as an ordinary task the
  // moment it comes, not as a timer. Delayed tasks start late by a varying
  // part of a millisecond, which hides what the page itself spends on a
  // report in that slack. Here a worker keeps the time: it waits for each
  // moment asked of it (to within some microseconds) and then posts to the
  // page, whose message task runs the callback. Moments are kept in the
  // order asked, as one device's transfers come one after the other.
  let clock = null;
  const due = new Map();
  let nextMoment = 1;
  const CLOCK = `
    const nap = typeof SharedArrayBuffer === 'function' ? new Int32Array(new SharedArrayBuffer(4)) : null;
    const now = () => performance.timeOrigin + performance.now();
    onmessage = (e) => {
      const { id, at } = e.data;
      // Asleep until shortly before the moment, then watching the clock.
      for (let left = at - now(); left > 0.2 && nap; left = at - now()) Atomics.wait(nap, 0, 0, left - 0.15);
      while (now() < at) {}
      postMessage(id);
    };`;
  const onDeviceClock = (f, ms) => {
    if (!clock) {
      clock = new Worker(URL.createObjectURL(new Blob([CLOCK], { type: 'text/javascript' })));
      clock.onmessage = (e) => { const run = due.get(e.data); due.delete(e.data); run(); };
    }
    const id = nextMoment++;
    due.set(id, f);
    clock.postMessage({ id, at: performance.timeOrigin + performance.now() + ms });
  };

  const hid = new EventTarget();
  // chooser: 'pick' the first offered device, or the user cancels it, which
  // a browser answers with 'no-device' (a rejection) or 'empty' (no devices).
  const state = { granted: [], requests: [], listings: 0, chooser: 'pick' };

  class FakeDevice extends EventTarget {
    constructor({ version = 0x0221, marker = 0x0016, name = 'wzk6804', delay = 0, transfer = 0, silent = false,
                 failDataOf = -1, loseFinalVersion = false, deviceClock = false, openFails = false } = {}) {
      super();
      // `delay` and `transfer` kept by the device's own clock, not by delayed tasks.
      this.later = deviceClock ? onDeviceClock : later;
      this.silent = silent;  // takes every report and never answers
      this.delay = delay;  // ms before a reply arrives
      this.transfer = transfer;  // ms a report takes to reach the device (sendReport's promise)
      this.vendorId = VENDOR;
      this.productId = PRODUCT;
      this.productName = name;
      this.collections = [];
      this.opened = false;
      this.connected = false;
      this.marker = marker;
      this.flash = new Uint8Array(BLOCKS * BLOCK).fill(0xFF);
      this.flash.set([0x56, 0x52, version >> 8, version & 0xFF], STAMP);
      this.log = [];           // {t, report: [65 bytes]}
      this.erases = new Array(BLOCKS).fill(0);
      this.misuse = [];
      this.receiving = false;
      this.received = [];
      this.vanishAt = 0;       // unplugged at this many sent commands and data reports (not keep-alives)
      this.counted = 0;
      this.failDataOf = failDataOf;  // this block's 8th data report fails to reach the device, which stays plugged in
      this.loseFinalVersion = loseFinalVersion;  // no reply to the first version request once every block was erased
      this.openFails = openFails;  // the browser may not open it, as on Linux without the rights to its node
    }
    async open() {
      if (!this.connected) throw new DOMException('The device is gone.', 'NotFoundError');
      if (this.openFails) throw new DOMException('Failed to open the device.', 'NotAllowedError');
      this.opened = true;
    }
    async close() { this.opened = false; }
    async sendReport(reportId, data) {
      const bytes = new Uint8Array(data.buffer ? data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength) : data);
      if (!this.connected || !this.opened) throw new DOMException('The device is not open.', 'InvalidStateError');
      const report = [reportId, ...bytes];
      this.log.push({ t: performance.now(), report, length: bytes.length });
      if (bytes.length !== 64) this.misuse.push(`a report of ${bytes.length} bytes`);
      if (!(isCommand(report) && report[2] === 0xE2) && this.vanishAt && ++this.counted >= this.vanishAt) {
        window.__fakeHid.unplug(this);
        throw new DOMException('The device was unplugged.', 'NetworkError');
      }
      if (this.receiving && this.block === this.failDataOf && this.received.length === 7 * 64 && !isCommand(report)) {
        this.failDataOf = -1;  // once: the next run goes through
        throw new DOMException('Failed to write the report.', 'NotAllowedError');
      }
      if (this.transfer) await new Promise((resolve) => this.later(resolve, this.transfer));
      this.receive(report);
    }
    stampedVersion() {
      const s = this.flash.subarray(STAMP, STAMP + 4);
      return s[0] === 0x56 && s[1] === 0x52 ? (s[2] << 8 | s[3]) : 0;
    }
    reply(code, fill) {
      if (this.silent) return;
      const r = new Uint8Array(64);
      r.set([0xA5, code, 0x5A, code ^ 0xFF]);
      fill(r);
      // Delivered as the browser does: later, as an event of 64 bytes.
      this.later(() => this.deliver(0, r), this.delay);
    }
    // An input report to the page, now, as the browser's inputreport event.
    deliver(reportId, bytes) {
      if (!this.connected || !this.opened) return;
      const event = new Event('inputreport');
      event.device = this;
      event.reportId = reportId;
      event.data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      this.dispatchEvent(event);
    }
    receive(r) {
      if (this.receiving && this.received.length < BLOCK && !isCommand(r)) {
        this.received.push(...r.slice(1));
        return;
      }
      if (!isCommand(r)) { this.misuse.push('a data report outside an erase/write pair'); return; }
      const code = r[2];
      if (this.marker !== 0x0016) {  // other firmware: answers the version request only
        if (code === 0xE1) this.reply(code, (o) => o.set([this.marker >> 8, this.marker & 0xFF, 1, 7], 4));
        return;
      }
      switch (code) {
        case 0xE1: {
          if (this.loseFinalVersion && this.erases.every((n) => n > 0)) {
            this.loseFinalVersion = false;
            break;
          }
          const v = this.stampedVersion();
          this.reply(code, (o) => o.set([0x00, 0x16, v >> 8, v & 0xFF], 4));
          break;
        }
        case 0xE2: break;
        case 0xE3: {
          const index = r[9];
          if (index >= BLOCKS || u32(r, 5) !== APP_START + index * BLOCK) this.misuse.push('erase address and index disagree');
          this.flash.fill(0xFF, index * BLOCK, (index + 1) * BLOCK);
          this.erases[index]++;
          this.block = index;
          this.receiving = true;
          this.received = [];
          this.reply(code, () => {});
          break;
        }
        case 0xE4: {
          if (!this.receiving || this.received.length !== BLOCK) this.misuse.push('a write without a whole block');
          this.receiving = false;
          const base = this.block * BLOCK;
          for (let i = 0; i < BLOCK; i++) this.flash[base + i] = this.received[i] ^ key(APP_START + base + i);
          this.reply(code, () => {});
          break;
        }
        case 0xE5: {
          const from = u32(r, 5) - APP_START, count = r[9];
          let sum = 0;
          for (let i = from; i < from + count * BLOCK && i < this.flash.length; i++) sum = (sum + this.flash[i]) >>> 0;
          this.reply(code, (o) => o.set([sum & 0xFF, sum >>> 8 & 0xFF, sum >>> 16 & 0xFF, sum >>> 24], 4));
          break;
        }
      }
    }
  }

  hid.getDevices = async () => {
    state.listings++;  // one per search of the page's bus
    return state.granted.filter((d) => d.connected);
  };
  hid.requestDevice = async (options) => {
    state.requests.push(JSON.parse(JSON.stringify(options)));
    if (state.chooser === 'no-device') throw new DOMException('No device selected.', 'NotFoundError');
    if (state.chooser === 'empty') return [];
    // The chooser: the user picks the first offered device that the filter matches.
    const offered = state.offered.filter((d) => d.connected && options.filters.some(
      (f) => f.vendorId === d.vendorId && f.productId === d.productId));
    offered.slice(0, 1).forEach((d) => { if (!state.granted.includes(d)) state.granted.push(d); });
    return offered.slice(0, 1);
  };
  state.offered = [];

  const fire = (type, device) => {
    const event = new Event(type);
    event.device = device;
    hid.dispatchEvent(event);
  };

  window.__fakeHid = {
    state,
    FakeDevice,
    // Plugged in; `granted`: the user allowed this page to use it before.
    plug(options = {}, granted = true) {
      const device = options instanceof FakeDevice ? options : new FakeDevice(options);
      device.connected = true;
      if (!state.offered.includes(device)) state.offered.push(device);
      if (granted && !state.granted.includes(device)) state.granted.push(device);
      fire('connect', device);
      return device;
    },
    unplug(device) {
      device.connected = false;
      device.opened = false;
      fire('disconnect', device);
    },
    first() { return state.offered[0]; },
    // The device sends `bytes` (of any length) as report `reportId`: the page
    // has it as a task of its own, as from the browser's process; `then` runs
    // once the page's listeners have had it.
    input(device, reportId, bytes, then = () => {}) {
      later(() => { device.deliver(reportId, bytes); then(); }, 0);
    },
  };
  Object.defineProperty(Navigator.prototype, 'hid', { get: () => hid, configurable: true });
})();
