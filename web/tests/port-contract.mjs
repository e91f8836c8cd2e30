// The HidPort contract (tests/hid_port_contract.cpp) on the page's own WebHID
// port, in Debian's chromium: the contract programs of the web-test build,
// the suite on the page's main thread and on a worker, each against a
// stand-in navigator.hid device (fake-hid.js) that the programs' rig drives.
// Prints GoogleTest's output; fails if a case failed or none ran.
//
//   node port-contract.mjs [folder]     (default: build/web-test/port-contract)
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launch, root, serve } from './support.mjs';

const FAKE_HID = readFileSync(new URL('./fake-hid.js', import.meta.url), 'utf8');
const folder = path.resolve(process.argv[2] || path.join(root, 'build/web-test/port-contract'));
const PROGRAMS = ['web_port_contract_main', 'web_port_contract_worker'];

const server = await serve(folder);
const browser = await launch();
let failures = 0;
try {
  for (const program of PROGRAMS) {
    const context = await browser.newContext();
    await context.addInitScript(FAKE_HID);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${server.url}port-contract.html?program=${program}`);
    // The count of failed cases, or what stopped the program before it said.
    let failed;
    try {
      await page.waitForFunction(() => window.contractFailed !== undefined || window.contractStopped !== undefined,
                                 null, { timeout: 120000 });
      failed = await page.evaluate(() => window.contractFailed ?? window.contractStopped);
    } catch (e) {
      failed = `no result: ${e.message.split('\n')[0]}`;
    }
    const output = await page.evaluate(() => window.contractOutput.join('\n'));
    console.log(`--- ${program}\n${output}`);
    const ran = /\[==========\] (\d+) tests? from .* ran\./.exec(output);
    if (failed !== 0 || !ran || Number(ran[1]) === 0 || errors.length) {
      console.log(`${program}: FAILED (${failed}${errors.length ? `; page errors: ${errors.join('; ')}` : ''})`);
      failures++;
    }
    await context.close();
  }
} finally {
  await browser.close();
  await server.stop();
}
process.exit(failures ? 1 : 0);
