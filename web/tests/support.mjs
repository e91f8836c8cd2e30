// What the browser tests, the measurements and the screenshots share: the
// project's own server on a free port, and Debian's chromium driven headless.
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');

export const CHROMIUM = process.env.WZK_CHROMIUM || '/usr/bin/chromium';

// Serves `site` on 127.0.0.1; resolves to {url, stop}, stop resolving once
// the server has ended. `plain`: Python's own static server, which sends the
// files and no headers of ours, as most web hosts do; otherwise
// scripts/serve-web.py. `port` 0: any free one.
export function serve(site, { plain = false, port = 0 } = {}) {
  const command = plain
    ? ['-u', '-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site]
    : [path.join(root, 'scripts/serve-web.py'), site, String(port)];
  const listening = plain ? /Serving HTTP on 127\.0\.0\.1 port (\d+)/ : /serving http:\/\/127\.0\.0\.1:(\d+)\//;
  return new Promise((resolve, reject) => {
    const server = spawn('python3', command, { stdio: ['ignore', 'pipe', plain ? 'ignore' : 'inherit'] });
    const ended = new Promise((done) => server.on('exit', done));
    let out = '';
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`the server ended (${code}) before it listened`)));
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(listening);
      if (m) resolve({ url: `http://127.0.0.1:${m[1]}/`, port: Number(m[1]), plain,
                       stop: () => { server.kill('SIGTERM'); return ended; } });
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
