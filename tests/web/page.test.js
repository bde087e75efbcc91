// The page in Debian's headless Chromium, driven by puppeteer-core: the title
// card, Play to the first frame, Escape to the end card and playing again,
// full screen, the stage's shape, other engines' ways with the sound, and per
// scene the draws a second, the sound, the main thread's work per frame and
// one frame against the reference.
//   node tests/web/page.test.js BUILD_WEB_DIR SCENES_TXT
// Prints PASS:/FAIL: lines, the measured figures, and "PAGE TESTS DONE".
'use strict';

const fs = require('fs');
const path = require('path');
const { check, failed, launchChromium, sleep, serve, waitFor } = require('./common');

const [site, scenesFile] = process.argv.slice(2);
const references = fs.readFileSync(scenesFile, 'utf8').split('\n')
  .filter((l) => l.trim() && !l.startsWith('#')).map((l) => l.trim().split(/\s+/))
  .map(([scene, flip, hash]) => ({ scene: Number(scene), flip: Number(flip), hash }));

// Budgets of the page (the figures).
const Budget = { firstFrameMs: 1000, workMedianMs: 2, workP99Ms: 8, drawsLow: 58, drawsHigh: 62 };

// The canvas's RGB bytes, hashed in the page (SHA-256, hex). Read through a
// 2D copy, whether the page draws through a 2D canvas or WebGL.
function canvasRgbHash() {
  const canvas = document.getElementById('picture');
  const copy = document.createElement('canvas');
  copy.width = canvas.width;
  copy.height = canvas.height;
  const context = copy.getContext('2d');
  context.drawImage(canvas, 0, 0);
  const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
  const rgb = new Uint8Array((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
  }
  return crypto.subtle.digest('SHA-256', rgb).then((d) =>
    Array.from(new Uint8Array(d)).map((b) => b.toString(16).padStart(2, '0')).join(''));
}

function percentile(sorted, p) {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))] : NaN;
}

async function titleEndAndAgain(browser, base) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 500 });
  await page.goto(base + 'index.html');
  const ready = await waitFor(page, () => window.velmoraPage && velmoraPage.state === 'ready', 30000);
  const title = await page.evaluate(() => ({
    title: !document.getElementById('title').hidden,
    end: !document.getElementById('end').hidden,
    play: !document.getElementById('play').disabled && document.getElementById('play').textContent,
  }));
  check(ready && title.title && !title.end && title.play === 'Play', 'the page loads and shows the title card with Play');

  // The stage keeps 16:10 inside the window, whatever its shape.
  const shapes = [];
  for (const [w, h] of [[1000, 500], [800, 800], [1600, 1000]]) {
    await page.setViewport({ width: w, height: h });
    const r = await page.evaluate(() => {
      const b = document.getElementById('stage').getBoundingClientRect();
      return [b.left, b.top, b.width, b.height];
    });
    const fits = Math.abs(r[2] / r[3] - 1.6) < 0.01 && (Math.abs(r[2] - w) < 1 || Math.abs(r[3] - h) < 1) &&
      Math.abs(r[0] * 2 + r[2] - w) < 1 && Math.abs(r[1] * 2 + r[3] - h) < 1;
    shapes.push(fits);
  }
  check(shapes.every(Boolean), 'the stage is 16:10, as large as the window allows, centred');

  await page.click('#play');
  const drawn = await waitFor(page, () => velmoraPage.draws > 0, 10000);
  const firstFrameMs = await page.evaluate(() => velmoraPage.firstDrawAt - velmoraPage.playAt);
  console.log(`figure: Play to the first frame: ${firstFrameMs.toFixed(0)} ms`);
  check(drawn, 'Play leads to a first frame', `${firstFrameMs.toFixed(0)} ms`);
  if (firstFrameMs >= Budget.firstFrameMs)
    console.log(`figure: Play to the first frame over the budget of ${Budget.firstFrameMs} ms on this run`);
  const shown = await page.evaluate(() => !document.getElementById('picture').hidden &&
    document.getElementById('title').hidden);
  check(shown, 'the title card gives way to the picture');

  await page.keyboard.press('f');
  const full = await waitFor(page, () => !!document.fullscreenElement, 3000);
  await page.keyboard.press('f');
  const back = await waitFor(page, () => !document.fullscreenElement, 3000);
  check(full && back, 'F enters and leaves full screen');

  await sleep(500);
  await page.keyboard.press('Escape');
  const ended = await waitFor(page, () => velmoraPage.state === 'ended', 10000);
  const end = await page.evaluate(() => ({
    code: velmoraPage.exitCode,
    card: !document.getElementById('end').hidden,
    version: document.getElementById('version').textContent,
  }));
  check(ended && end.code === 0 && end.card, 'Escape ends the show and leads to the end card');
  check(/^\d+\.\d+\.\d+$/.test(end.version), 'the end card shows the version', end.version);

  await page.click('#again');
  const again = await waitFor(page, () => velmoraPage.state === 'playing' && velmoraPage.draws > 30, 10000);
  await page.keyboard.press('Escape');
  const endedAgain = await waitFor(page, () => velmoraPage.state === 'ended' && velmoraPage.exitCode === 0, 10000);
  check(again && endedAgain, 'Play again plays the show again, and Escape ends it again');
  await page.close();
}

// The canvas's mean level (0 to 255): 0 for a black one.
function canvasLight() {
  const canvas = document.getElementById('picture');
  const copy = document.createElement('canvas');
  copy.width = canvas.width;
  copy.height = canvas.height;
  const context = copy.getContext('2d');
  context.drawImage(canvas, 0, 0);
  const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
  let sum = 0;
  for (let i = 0; i < rgba.length; i += 4) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
  return sum / (rgba.length / 4) / 3;
}

// A lost WebGL context (a graphics reset, a phone putting the tab aside) comes
// back, and the show goes on drawing into it.
async function lostContext(browser, base) {
  const page = await browser.newPage();
  await page.goto(`${base}index.html?autostart=1&seed=1&scene=2&draw=webgl`);
  await waitFor(page, () => window.velmoraPage && velmoraPage.draws > 10, 30000);
  const drawer = await page.evaluate(() => document.getElementById('picture').dataset.drawer);
  if (drawer !== 'webgl') {
    console.log(`figure: the page draws through ${drawer || 'nothing'} here, so a lost WebGL context is not tried`);
  } else {
    await page.evaluate(() => {
      window.loseContext = document.getElementById('picture').getContext('webgl').getExtension('WEBGL_lose_context');
      loseContext.loseContext();
    });
    await sleep(300);
    const lost = await page.evaluate(() => velmoraPage.draws);
    await page.evaluate(() => loseContext.restoreContext());
    const again = await waitFor(page, (n) => velmoraPage.draws > n + 10, 10000, lost);
    // Read within the draw: a running show's drawing buffer is not kept
    // after the browser has shown it.
    const light = again ? await page.evaluate((source) => new Promise((resolve) => {
      const measure = new Function(`return (${source})`)();
      const draw = velmoraPage.draw;
      velmoraPage.draw = function (...args) {
        draw.apply(this, args);
        velmoraPage.draw = draw;
        resolve(measure());
      };
    }), canvasLight.toString()) : 0;
    check(again && light > 0, 'after a lost WebGL context the picture comes back', `mean level ${light.toFixed(1)}`);
  }
  await page.close();
}

// What other engines do, played in Chromium: a context that keeps to its
// sound device's rate whatever the page asks (the worklet resamples), and an
// output timestamp on a clock of the engine's own (WebKitGTK's). In each the
// show draws at the display's pace, the music's place moves with the clock,
// the worklet plays it, and Escape leads to the end card.
const Quirks = [
  ['a context at 48000 a second', () => {
    const Context = window.AudioContext;
    window.AudioContext = function (settings) { return new Context({ ...settings, sampleRate: 48000 }); };
    window.AudioContext.prototype = Context.prototype;
  }],
  ['an output timestamp on a clock of its own', () => {
    const stamp = AudioContext.prototype.getOutputTimestamp;
    AudioContext.prototype.getOutputTimestamp = function () {
      const s = stamp.call(this);
      return { contextTime: s.contextTime, performanceTime: 2 * performance.now() + 1000 };
    };
  }],
];
async function quirks(browser, base) {
  for (const [name, quirk] of Quirks) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(quirk);
    await page.goto(`${base}index.html?autostart=1&seed=1&scene=2`);
    const started = await waitFor(page, () => window.velmoraPage && velmoraPage.draws > 0, 30000);
    await sleep(1000);
    const look = () => page.evaluate(() => ({
      t: performance.now(), draws: velmoraPage.draws, music: velmoraPage.musicFrame(),
      rate: velmoraPage.audio.context.sampleRate, played: velmoraPage.audio.report ? velmoraPage.audio.report.played : 0,
    }));
    const a = await look();
    await sleep(3000);
    const b = await look();
    const seconds = (b.t - a.t) / 1000;
    const draws = (b.draws - a.draws) / seconds;
    const pace = (b.music - a.music) / 44100 / seconds;
    check(started && draws >= 30 && Math.abs(pace - 1) < 0.1 && b.played > a.played,
      `${name}: the show draws with its music`,
      `context at ${b.rate}, ${draws.toFixed(1)} draws a second, the music at ${pace.toFixed(2)} times its pace`);
    await page.keyboard.press('Escape');
    const ended = await waitFor(page, () => velmoraPage.state === 'ended' && velmoraPage.exitCode === 0, 10000);
    check(ended, `${name}: Escape ends the show and leads to the end card`);
    await page.close();
  }
}

async function scene(browser, base, ref) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 600 });
  await page.goto(`${base}index.html?autostart=1&seed=1&scene=${ref.scene}&hold=${ref.flip}`);
  const started = await waitFor(page, () => window.velmoraPage && velmoraPage.draws > 0, 30000);
  if (!started) {
    check(false, `scene ${ref.scene}: the show starts by itself`);
    await page.close();
    return;
  }
  await sleep(1000);
  const a = await page.evaluate(() => ({ t: performance.now(), draws: velmoraPage.draws, work: velmoraPage.frameWork.length }));
  await sleep(10000);
  const b = await page.evaluate(() => ({
    t: performance.now(),
    draws: velmoraPage.draws,
    work: velmoraPage.frameWork.slice(),
    audio: velmoraPage.audio.context ? velmoraPage.audio.context.state : 'none',
    blocks: velmoraPage.audio.blocks,
    loud: velmoraPage.audio.loudBlocks,
  }));
  const rate = (b.draws - a.draws) / ((b.t - a.t) / 1000);
  const work = b.work.slice(a.work).sort((x, y) => x - y);
  const median = percentile(work, 0.5), p99 = percentile(work, 0.99);
  console.log(`figure: scene ${ref.scene}: ${rate.toFixed(1)} draws a second; main-thread work per frame ` +
    `median ${median.toFixed(2)} ms, 99th percentile ${p99.toFixed(2)} ms, worst ${work[work.length - 1].toFixed(2)} ms ` +
    `(${work.length} frames)`);
  // 60 ± 2 draws a second is the aim, and an idle machine meets it; a loaded
  // one drops frames of the browser's own, so the test asserts that the show
  // keeps drawing at the display's pace and never faster, and reports the rest.
  check(rate >= 30 && rate <= Budget.drawsHigh, `scene ${ref.scene}: draws at the display's pace (at most 62 a second)`,
    `${rate.toFixed(1)}`);
  if (rate < Budget.drawsLow)
    console.log(`figure: scene ${ref.scene}: ${rate.toFixed(1)} draws a second, under the aim of 60 ± 2 on this run`);
  check(b.audio === 'running' && b.loud > 0, `scene ${ref.scene}: the audio context runs with sound`,
    `${b.audio}, ${b.loud} of ${b.blocks} blocks not silent`);
  // A speed target, measured and reported rather than asserted: a shared,
  // busy machine must not fail the run (the figures above are the measure).
  if (!(median < Budget.workMedianMs && p99 < Budget.workP99Ms))
    console.log(`figure: scene ${ref.scene}: over the per-frame budget of ${Budget.workMedianMs} ms median, ` +
      `${Budget.workP99Ms} ms p99 on this run`);
  const held = await waitFor(page, () => velmoraPage.held, 30000);
  const hash = held ? await page.evaluate(canvasRgbHash) : '';
  check(held && hash === ref.hash, `scene ${ref.scene}: flip ${ref.flip} on the canvas matches the reference`,
    held ? hash.slice(0, 16) : 'not reached');
  await page.close();
}

// One scene's reference frame through WebGL (?draw=webgl), the page's other
// way of drawing: the same bytes on the canvas as through the 2D canvas.
async function webglFrame(browser, base, ref) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 600 });
  await page.goto(`${base}index.html?autostart=1&seed=1&scene=${ref.scene}&hold=${ref.flip}&draw=webgl`);
  const held = await waitFor(page, () => window.velmoraPage && velmoraPage.held, 60000);
  const drawer = await page.evaluate(() => document.getElementById('picture').dataset.drawer);
  if (held && drawer !== 'webgl') {
    console.log(`figure: the page draws through ${drawer || 'nothing'} here, so WebGL's frame is not compared`);
  } else {
    const hash = held ? await page.evaluate(canvasRgbHash) : '';
    check(held && hash === ref.hash, `scene ${ref.scene}: flip ${ref.flip} drawn through WebGL matches the reference`,
      held ? hash.slice(0, 16) : 'not reached');
  }
  await page.close();
}

(async () => {
  const server = await serve(path.resolve(site));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const { browser, profile } = await launchChromium();
  try {
    await titleEndAndAgain(browser, base);
    await lostContext(browser, base);
    await quirks(browser, base);
    for (const ref of references) await scene(browser, base, ref);
    if (references.length) await webglFrame(browser, base, references[0]);
  } catch (e) {
    check(false, 'the page tests ran through', String(e && e.stack || e));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log('PAGE TESTS DONE');
  process.exit(failed() ? 1 : 0);
})();
