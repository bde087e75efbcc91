// The page on a phone, in Debian's headless Chromium with its phone emulation
// (touch, no keyboard, 390 x 844 upright and 844 x 390 sideways), driven by
// puppeteer-core: the title card's hint to turn the phone and its notice, a
// tap on Play, the screen wake lock, the strip of controls a tap brings up,
// full screen sideways, and ending the show from the strip; on a desktop, the
// same strip for a mouse move. Screenshots of the cards and the show are
// written to SHOTS_DIR for a person to look at.
//   node tests/web/phone.test.js BUILD_WEB_DIR SHOTS_DIR
// Prints PASS:/FAIL: lines and "PHONE TESTS DONE".
'use strict';

const fs = require('fs');
const path = require('path');
const { check, failed, launchChromium, sleep, serve, waitFor } = require('./common');

const [site, shots] = process.argv.slice(2);
fs.mkdirSync(shots, { recursive: true });




const Upright = { width: 390, height: 844 };
const Sideways = { width: 844, height: 390 };
const phone = (screen) => ({ ...screen, deviceScaleFactor: 3, isMobile: true, hasTouch: true });

// Before the page's own script: a screen wake lock that records what is asked
// of it (headless Chromium refuses the real one), a record of orientation
// locks that still goes on to the browser's own (which may refuse), and what
// the viewer sees of the strip and the cursor.
function stubs() {
  window.stripOpen = () => getComputedStyle(document.getElementById('controls')).visibility === 'visible';
  window.cursorShown = () => getComputedStyle(document.getElementById('stage')).cursor !== 'none';
  window.wakeLocks = { requests: 0, releases: 0, held: [] };
  const request = (type) => {
    ++wakeLocks.requests;
    const sentinel = new EventTarget();
    sentinel.type = type;
    sentinel.released = false;
    sentinel.release = () => {
      if (!sentinel.released) {
        sentinel.released = true;
        ++wakeLocks.releases;
        wakeLocks.held = wakeLocks.held.filter((s) => s !== sentinel);
        sentinel.dispatchEvent(new Event('release'));
      }
      return Promise.resolve();
    };
    wakeLocks.held.push(sentinel);
    return Promise.resolve(sentinel);
  };
  Object.defineProperty(navigator, 'wakeLock', { value: { request }, configurable: true });
  window.orientationLocks = [];
  if (window.ScreenOrientation && ScreenOrientation.prototype.lock) {
    const lock = ScreenOrientation.prototype.lock;
    ScreenOrientation.prototype.lock = function (orientation) {
      orientationLocks.push(orientation);
      return lock.call(this, orientation);
    };
  }
}

async function open(browser, base, viewport, query = '') {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  if (process.env.VELMORA_WEB_DEBUG) page.on('console', (m) => console.log('page:', m.text()));
  await page.evaluateOnNewDocument(stubs);
  await page.setViewport(viewport);
  await page.goto(base + 'index.html' + query);
  const ready = await waitFor(page, () => window.velmoraPage && velmoraPage.state === 'ready', 30000);
  return { page, errors, ready };
}

// What a viewer sees of the elements: shown at all, and inside the screen.
function seen(ids) {
  const out = {};
  for (const id of ids) {
    const e = document.querySelector(id);
    const r = e.getBoundingClientRect();
    const style = getComputedStyle(e);
    out[id] = {
      shown: r.width > 0 && r.height > 0 && style.visibility === 'visible' && Number(style.opacity) > 0,
      inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5,
      rect: [r.left, r.top, r.width, r.height].map(Math.round),
      label: e.getAttribute('aria-label'),
      text: e.textContent.trim().replace(/\s+/g, ' '),
    };
  }
  return out;
}
const Card = ['#play', '.for-keys', '.for-touch', '#turn', '#notice'];

async function tap(page, selector) {
  const r = await page.$eval(selector, (e) => { const b = e.getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2]; });
  await page.touchscreen.tap(r[0], r[1]);
}
const stripOpen = () => window.stripOpen();
const cursorShown = () => window.cursorShown();

// The title card of a phone held upright and sideways.
async function titleCards(browser, base) {
  for (const [name, screen, turn] of [['upright', Upright, true], ['sideways', Sideways, false]]) {
    const { page, errors, ready } = await open(browser, base, phone(screen));
    const s = await page.evaluate(seen, Card);
    await page.screenshot({ path: path.join(shots, `title-${name}.png`) });
    const tooltip = await page.$eval('#stage', (e) => e.title);
    check(ready && s['#play'].shown && s['.for-touch'].shown && !s['.for-keys'].shown && !tooltip,
      `${name}: the title card speaks of taps, not keys`, s['.for-touch'].text);
    check(s['#turn'].shown === turn, `${name}: the hint to turn the phone is ${turn ? 'shown' : 'not shown'}`);
    check(s['#notice'].shown && /seizure/.test(s['#notice'].text) && /flashing lights or patterns/.test(s['#notice'].text),
      `${name}: the photosensitivity notice is on the title card`);
    const outside = Card.filter((id) => s[id].shown && !s[id].inside);
    check(outside.length === 0, `${name}: the title card fits the screen`, outside.map((id) => id + ' ' + s[id].rect).join(', '));
    check(errors.length === 0, `${name}: no errors in the page`, errors.join('; '));
    await page.close();
  }
}

// Upright: a tap on Play, the wake lock, the strip and ending from it.
// Scene 2 is bright from its first second, which the screenshots want.
async function uprightShow(browser, base) {
  const { page, errors } = await open(browser, base, phone(Upright), '?scene=2');
  await tap(page, '#play');
  const started = await waitFor(page, () => velmoraPage.state === 'playing' && velmoraPage.draws > 10, 10000);
  check(started, 'a tap on Play starts the show');
  const held = await waitFor(page, () => wakeLocks.held.length === 1 && wakeLocks.held[0].type === 'screen', 3000);
  check(held, 'the show holds a screen wake lock');

  // The browser lets the lock go while the page is hidden; the page takes it
  // again when it is shown.
  await page.evaluate(() => {
    wakeLocks.held[0].release();
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const again = await waitFor(page, () => wakeLocks.requests === 2 && wakeLocks.held.length === 1, 3000);
  check(again, 'the wake lock is taken again when the page becomes visible');

  await waitFor(page, () => velmoraPage.draws > 120, 10000);
  check(!(await page.evaluate(stripOpen)), 'the strip is hidden while nothing touches the show');
  await tap(page, '#stage');
  const open1 = await waitFor(page, stripOpen, 2000);
  const s = await page.evaluate(seen, ['#control-full', '#control-end']);
  check(open1 && s['#control-full'].shown && s['#control-end'].shown && s['#control-full'].inside && s['#control-end'].inside,
    'a tap during the show brings up the strip with full screen and end');
  const named = (c) => c.text && c.label && c.label.toLowerCase().startsWith(c.text.toLowerCase());
  check(named(s['#control-full']) && named(s['#control-end']),
    'each control has a name and a label for screen readers that starts with it',
    `${s['#control-full'].text} / ${s['#control-full'].label}, ${s['#control-end'].text} / ${s['#control-end'].label}`);
  await sleep(300);  // the strip's fade
  await page.screenshot({ path: path.join(shots, 'show-upright-strip.png') });
  const t0 = Date.now();
  const closed = await waitFor(page, () => !window.stripOpen(), 8000);
  check(closed, 'the strip hides itself again', `${((Date.now() - t0) / 1000).toFixed(1)} s after the tap`);

  await tap(page, '#stage');
  await waitFor(page, stripOpen, 2000);
  await tap(page, '#control-end');
  const ended = await waitFor(page, () => velmoraPage.state === 'ended' && velmoraPage.exitCode === 0 &&
    !document.getElementById('end').hidden, 10000);
  check(ended, 'End the show on the strip leads to the end card');
  const after = await waitFor(page, () => wakeLocks.held.length === 0 && !window.stripOpen(), 2000);
  check(after, 'the end releases the wake lock and hides the strip');
  await page.screenshot({ path: path.join(shots, 'end-upright.png') });
  check(errors.length === 0, 'upright show: no errors in the page', errors.join('; '));
  await page.close();
}

// Sideways: full screen from the strip locks the orientation, and the picture
// fills the screen's height with black bars at the sides.
async function sidewaysFullScreen(browser, base) {
  const { page, errors } = await open(browser, base, phone(Sideways), '?scene=2');
  await tap(page, '#play');
  await waitFor(page, () => velmoraPage.draws > 10, 10000);
  // Quick taps: right after Play, and two on the picture.
  await tap(page, '#stage');
  await tap(page, '#stage');
  await sleep(300);
  check(!(await page.evaluate(() => document.fullscreenElement)), 'a double tap does not toggle full screen');
  await waitFor(page, stripOpen, 2000);
  await tap(page, '#control-full');
  // The lock follows the fullscreenchange event, which may come an animation
  // frame after the element is in full screen: wait for both.
  const full = await waitFor(page, () => document.fullscreenElement === document.getElementById('stage') &&
    orientationLocks.includes('landscape'), 5000);
  const f = await page.evaluate(() => {
    const r = document.getElementById('picture').getBoundingClientRect();
    return { locks: orientationLocks.slice(), rect: [r.left, r.top, r.width, r.height], w: innerWidth, h: innerHeight,
      button: document.getElementById('control-full').getAttribute('aria-label') };
  });
  check(full && f.locks.includes('landscape'), 'Full screen on the strip enters full screen and locks the phone sideways',
    f.locks.join(','));
  const [left, top, width, height] = f.rect;
  check(Math.abs(height - f.h) < 1 && Math.abs(width - height * 1.6) < 1 && Math.abs(2 * left + width - f.w) < 1 && top === 0,
    'sideways in full screen, the picture fills the height, 16:10, between black bars', f.rect.map(Math.round).join(' '));
  await sleep(300);
  await page.screenshot({ path: path.join(shots, 'show-sideways-full-strip.png') });
  await tap(page, '#control-full');
  const left1 = await waitFor(page, () => !document.fullscreenElement, 3000);
  check(left1, 'the strip leaves full screen again', f.button);
  check(errors.length === 0, 'sideways show: no errors in the page', errors.join('; '));
  await page.close();
}

// A desktop: the cards as before, and a mouse move shows the strip and the
// cursor, which both hide again.
async function desktopMouse(browser, base) {
  const { page, errors } = await open(browser, base, { width: 1000, height: 500 });
  const s = await page.evaluate(seen, Card);
  const tooltip = await page.$eval('#stage', (e) => e.title);
  check(s['.for-keys'].shown && !s['.for-touch'].shown && !s['#turn'].shown && s['#notice'].shown && /F/.test(tooltip),
    'desktop: the title card speaks of keys and shows the notice, without the hint to turn');
  await page.screenshot({ path: path.join(shots, 'title-desktop.png') });
  await page.click('#play');
  await waitFor(page, () => velmoraPage.draws > 10, 10000);
  await sleep(500);
  check(!(await page.evaluate(stripOpen)) && !(await page.evaluate(cursorShown)),
    'desktop: the show hides the cursor, and no strip shows without a move');
  await page.mouse.move(300, 200);
  await page.mouse.move(320, 220);
  const open1 = await waitFor(page, stripOpen, 2000);
  check(open1 && (await page.evaluate(cursorShown)), 'desktop: a mouse move shows the strip and the cursor');
  const closed = await waitFor(page, () => !window.stripOpen() && !window.cursorShown(), 8000);
  check(closed, 'desktop: the strip and the cursor hide again');
  await page.keyboard.press('Escape');
  const ended = await waitFor(page, () => velmoraPage.state === 'ended', 10000);
  check(ended, 'desktop: Escape still ends the show');
  check(errors.length === 0, 'desktop: no errors in the page', errors.join('; '));
  await page.close();
}

(async () => {
  const server = await serve(path.resolve(site));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const { browser, profile } = await launchChromium();
  try {
    await titleCards(browser, base);
    await uprightShow(browser, base);
    await sidewaysFullScreen(browser, base);
    await desktopMouse(browser, base);
  } catch (e) {
    check(false, 'the phone tests ran through', String(e && e.stack || e));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(`screenshots: ${path.resolve(shots)}`);
  console.log('PHONE TESTS DONE');
  process.exit(failed() ? 1 : 0);
})();
