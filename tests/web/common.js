// What the page's browser tests share: the PASS/FAIL lines that run.sh
// counts, a plain static server of the page's folder, and waiting for a
// condition in the page.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'PASS' : 'FAIL'}: ${what}${detail ? ' (' + detail + ')' : ''}`);
  if (!ok) ++failures;
  return ok;
}
const failed = () => failures > 0;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's folder as any static host serves it: no special headers, so the
// page is not cross-origin isolated. `extra` maps a path to a page of the
// test's own ({ '/blank.html': html }).
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css' };
function serve(root, extra = {}) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    if (Object.prototype.hasOwnProperty.call(extra, name)) {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(extra[name]);
      return;
    }
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root)) { res.writeHead(403); res.end(); return; }
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// True once `fn` holds in the page, false after `timeoutMs`.
async function waitFor(page, fn, timeoutMs, ...args) {
  try {
    await page.waitForFunction(fn, { timeout: timeoutMs, polling: 50 }, ...args);
    return true;
  } catch (e) {
    if (process.env.VELMORA_WEB_DEBUG) console.log('wait:', String(e));
    return false;
  }
}

// Debian's Chromium, headless, with a fresh profile (the caller removes it)
// and none of its calls home, which this machine's closed network refuses.
async function launchChromium() {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required'],
  });
  return { browser, profile };
}

module.exports = { check, failed, launchChromium, sleep, serve, waitFor };
