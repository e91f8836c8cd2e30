// The demo page before and after an update, for the README:
// docs/screenshots/web-before.png and web-after.png; with WZK_SHOT_LANG=de
// (a catalog's name), the page in that language after the update, as a
// browser set to it shows it: docs/screenshots/web-de-after.png.
//
//   node screenshots.mjs [site folder]     (default: build/web-test/site)
import path from 'node:path';
import { ID, control, launch, root, serve, siteFromArgs } from './support.mjs';

const server = await serve(siteFromArgs());
const browser = await launch();
try {
  const lang = process.env.WZK_SHOT_LANG || '';
  const page = await browser.newPage({ viewport: { width: 560, height: 470 }, locale: lang ? lang.replace('_', '-') : undefined });
  await page.goto(server.url + 'demo.html');
  await page.waitForFunction(([device, update]) => document.querySelector(device)?.value === 'wzk6804' &&
                                                  !document.querySelector(update)?.disabled,
                             [control(ID.DEVICE), control(ID.UPDATE)], { timeout: 10000 });
  const shots = path.join(root, 'docs/screenshots');
  await page.mouse.move(0, 0);
  if (!lang) await page.screenshot({ path: path.join(shots, 'web-before.png') });
  await page.click(control(ID.UPDATE));
  await page.waitForSelector('dialog.wzk-message[open] button:focus', { timeout: 30000 });
  await page.mouse.move(0, 0);
  const after = lang ? `web-${lang}-after.png` : 'web-after.png';
  await page.screenshot({ path: path.join(shots, after) });
  console.log(lang ? `wrote ${shots}/${after}` : `wrote ${shots}/web-before.png and web-after.png`);
} finally {
  await browser.close();
  server.stop();
}
