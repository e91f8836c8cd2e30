// What the browser tests, the measurements and the screenshots share: the
// project's own server on a free port, and Debian's chromium driven headless.
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');

export const CHROMIUM = process.env.WZK_CHROMIUM || '/usr/bin/chromium';

// Serves `site` with scripts/serve-web.py; resolves to {url, stop}.
export function serve(site) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(root, 'scripts/serve-web.py'), site, '0'],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`the server ended (${code}) before it listened`)));
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/serving (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) resolve({ url: m[1], stop: () => server.kill('SIGTERM') });
    });
  });
}

export function launch() {
  // --no-sandbox: CI runs as root, where chromium's sandbox refuses to start.
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
}

// The site folder given on the command line, or the test build's.
export function siteFromArgs() {
  return path.resolve(process.argv[2] || path.join(root, 'build/web-test/site'));
}

// Control IDs of the main window (ui/dialog_template.h); the main window is
// the first one the page makes, with handle 1.
export const ID = { UPDATE: 1000, DEVICE_VERSION: 1008, FILE_VERSION: 1010, DEVICE: 1014, PROGRESS: 1017 };
export const control = (id) => `#wzk-1-${id}`;
