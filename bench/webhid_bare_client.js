// The bare WebHID client that web/tests/measure.mjs alternates with the
// updater page's update: the same transfers on a stand-in WebHID device of
// its own (web/tests/fake-hid.js), on the page's main thread, with nothing in
// between: sendReport, then the inputreport event where a reply follows.
// Added to the page as an init script after fake-hid.js; measure.mjs calls
// window.__wzkBareClient({transfers, timing}) and gets the milliseconds the
// transfers took. `transfers`: [report bytes 1-64, whether a reply follows].
window.__wzkBareClient = ({ transfers, timing }) => new Promise((resolve, reject) => setTimeout(async () => { try {
  // From a task of its own, as the page's own script would run it.
  const device = new window.__fakeHid.FakeDevice({ version: 0x0221, ...timing });
  device.connected = true;
  await device.open();
  let waiting = null, arrived = 0;
  device.addEventListener('inputreport', () => {
    if (waiting) { const w = waiting; waiting = null; w(); } else arrived++;
  });
  const start = performance.now();
  for (const [bytes, reply] of transfers) {
    await device.sendReport(0, new Uint8Array(bytes));
    if (!reply) continue;
    if (arrived) arrived--; else await new Promise((resolve) => { waiting = resolve; });
  }
  const ms = performance.now() - start;
  if (device.misuse.length || device.stampedVersion() !== 0x0223) reject(new Error('the bare client did not update its device'));
  resolve(ms);
} catch (e) { reject(e); } }, 0));
