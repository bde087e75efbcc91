// Listens to the page in Debian's headless Chromium while its main thread
// stalls, and compares what reaches the speakers with the native program's
// music of the same scene and seed, sample by sample.
//
// The test taps the sound itself: before the page runs, it wraps
// AudioNode.prototype.connect so that whatever the page connects to the
// context's destination also feeds a recorder worklet of the test's own (its
// script is added to the context's worklet before the page's). It does not
// read the page's own counters for the sound. Each recording must be one
// unbroken stretch of the native music: from its first sound on, every
// sample equal.
//   node tests/web/listen.test.js BUILD_WEB_DIR REFERENCE_DIR
// REFERENCE_DIR holds sceneN.wav: `velmora --headless --seed 1 --scene N --audio-out sceneN.wav`.
// VELMORA_LISTEN_STALLS (default "100 250") are the stalls in milliseconds,
// VELMORA_LISTEN_SCENES (default "2 4") the scenes.
// Prints PASS:/FAIL: lines, the measured figures, and "LISTEN TESTS DONE".
'use strict';

const fs = require('fs');
const path = require('path');
const { check, failed, launchChromium, sleep, serve } = require('./common');

const [site, references] = process.argv.slice(2);
const stalls = (process.env.VELMORA_LISTEN_STALLS || '100 250').trim().split(/\s+/).map(Number);
const scenes = (process.env.VELMORA_LISTEN_SCENES || '2 4').trim().split(/\s+/).map(Number);
const ListenMs = 20000;
const StallEveryMs = 2000;


// Runs in the page before its own scripts.
function tap() {
  const recorder = `
    // Collects its input as 16-bit stereo (the music's own format): a sample
    // that is not a whole 16-bit value is counted.
    class Tap extends AudioWorkletProcessor {
      constructor() {
        super();
        this.block = new Int16Array(2 * 8192);
        this.used = 0;
        this.inexact = 0;
        this.port.onmessage = () => this.send();
      }
      send() {
        this.port.postMessage({ samples: this.block.slice(0, 2 * this.used), inexact: this.inexact });
        this.used = 0;
      }
      process(inputs) {
        const input = inputs[0];
        const frames = input.length ? input[0].length : 128;
        if (!this.heard && input.length && input.some((channel) => channel.some((v) => v !== 0))) {
          this.heard = true;
          this.port.postMessage({ heard: true });
        }
        for (let i = 0; i < frames; ++i) {
          for (let c = 0; c < 2; ++c) {
            const v = input.length ? input[Math.min(c, input.length - 1)][i] * 32768 : 0;
            const r = Math.round(v);
            if (r !== v) ++this.inexact;
            this.block[2 * this.used + c] = Math.max(-32768, Math.min(32767, r));
          }
          if (++this.used === 8192) this.send();
        }
        return true;
      }
    }
    registerProcessor('velmora-test-tap', Tap);`;
  const url = URL.createObjectURL(new Blob([recorder], { type: 'text/javascript' }));
  const state = window.velmoraTap = { chunks: [], inexact: 0, taps: [], draws: [], heardAt: 0 };
  const addModule = AudioWorklet.prototype.addModule;
  const ready = new WeakMap();
  const prepare = (worklet) => {
    if (!ready.has(worklet)) ready.set(worklet, addModule.call(worklet, url));
    return ready.get(worklet);
  };
  AudioWorklet.prototype.addModule = function (moduleUrl, options) {
    return prepare(this).then(() => addModule.call(this, moduleUrl, options));
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode) {
      const attach = () => {
        const node = new AudioWorkletNode(this.context, 'velmora-test-tap', {
          numberOfInputs: 1, numberOfOutputs: 0,
          channelCount: 2, channelCountMode: 'explicit', channelInterpretation: 'discrete',
        });
        node.port.onmessage = (event) => {
          if (event.data.heard) {
            state.heardAt = performance.now();
            return;
          }
          state.chunks.push(event.data.samples);
          state.inexact = event.data.inexact;
        };
        connect.call(this, node);
        state.taps.push(node);
      };
      try {
        attach();
      } catch (e) {
        prepare(this.context.audioWorklet).then(attach);  // the recorder was not loaded yet
      }
    }
    return result;
  };
  // The times of the page's draws.
  let page;
  Object.defineProperty(window, 'velmoraPage', {
    configurable: true,
    get: () => page,
    set: (value) => {
      page = value;
      const draw = value.draw;
      value.draw = function (...args) {
        const result = draw.apply(this, args);
        // When, and the picture's music against the music at the speakers
        // as the page works it out, in sample frames.
        state.draws.push([performance.now(), value.audio.position - value.shownFrame]);
        return result;
      };
    },
  });
}

// The recording so far, as 16-bit stereo in base64.
async function recording(page) {
  await page.evaluate(() => { for (const t of velmoraTap.taps) t.port.postMessage('send'); });
  await sleep(300);
  const { base64, inexact, taps } = await page.evaluate(() => {
    const total = velmoraTap.chunks.reduce((n, c) => n + c.length, 0);
    const all = new Int16Array(total);
    let at = 0;
    for (const c of velmoraTap.chunks) { all.set(c, at); at += c.length; }
    const bytes = new Uint8Array(all.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { base64: btoa(text), inexact: velmoraTap.inexact, taps: velmoraTap.taps.length };
  });
  const buffer = Buffer.from(base64, 'base64');
  return { samples: new Int16Array(buffer.buffer, buffer.byteOffset, buffer.length / 2), inexact, taps };
}

// The interleaved 16-bit samples of a WAV file's data chunk.
function readWav(file) {
  const b = fs.readFileSync(file);
  for (let at = 12; at + 8 <= b.length;) {
    const size = b.readUInt32LE(at + 4);
    if (b.toString('ascii', at, at + 4) === 'data') {
      const data = Buffer.from(b.subarray(at + 8, at + 8 + size));
      return new Int16Array(data.buffer, data.byteOffset, data.length / 2);
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

function firstSound(samples) {
  for (let i = 0; i < samples.length; ++i) if (samples[i] !== 0) return i - (i % 2);
  return -1;
}

// Where `probe` (a few milliseconds of sound) lies in the native music, or -1.
function find(native, probe) {
  for (let k = 0; k + probe.length <= native.length; k += 2) {
    let m = 0;
    while (m < probe.length && native[k + m] === probe[m]) ++m;
    if (m === probe.length) return k;
  }
  return -1;
}

// Compares the recording with the native music from the first sound of each:
// the samples that differ, and the breaks, each a place where the recording
// leaves the native music (to go on elsewhere in it, or not at all).
function compare(recorded, native) {
  const r0 = firstSound(recorded), n0 = firstSound(native);
  if (r0 < 0 || n0 < 0) return { sound: false };
  const length = Math.min(recorded.length - r0, native.length - n0);
  let mismatches = 0, first = -1;
  for (let i = 0; i < length; ++i) {
    if (recorded[r0 + i] !== native[n0 + i]) {
      ++mismatches;
      if (first < 0) first = i;
    }
  }
  let breaks = 0;
  for (let r = r0, n = n0; ;) {
    let i = 0;
    while (r + i < recorded.length && n + i < native.length && recorded[r + i] === native[n + i]) ++i;
    if (r + i >= recorded.length || n + i >= native.length) break;
    ++breaks;
    // Past the silence of a break, where does the recording go on?
    r += i - (i % 2);
    while (r < recorded.length && recorded[r] === 0) ++r;
    r -= r % 2;
    if (r + 400 > recorded.length || (n = find(native, recorded.subarray(r, r + 400))) < 0) break;
  }
  return { sound: true, silentFirst: r0 > 0, seconds: length / 2 / 44100, mismatches, breaks, firstMs: first / 2 / 44.1 };
}

async function listen(browser, base, scene, stallMs, native) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(tap);
  await page.goto(`${base}index.html?autostart=1&seed=1&scene=${scene}`);
  const what = `scene ${scene}, ${stallMs} ms stalls every 2 s`;
  // From the first sound that reaches the speakers.
  try {
    await page.waitForFunction(() => velmoraTap.heardAt > 0, { timeout: 30000, polling: 20 });
  } catch (e) {
    check(false, `${what}: the show starts with sound`);
    await page.close();
    return;
  }
  const start = await page.evaluate(() => performance.now());
  const stallTimes = [];
  for (let t = 1000; t < ListenMs; t += StallEveryMs) {
    const now = await page.evaluate(() => performance.now());
    await sleep(Math.max(0, start + t - now));
    const at = await page.evaluate((ms) => {
      const begin = performance.now();
      while (performance.now() - begin < ms);
      return begin;
    }, stallMs);
    stallTimes.push(at);
  }
  const now = await page.evaluate(() => performance.now());
  await sleep(Math.max(0, start + ListenMs - now));
  const end = await page.evaluate(() => performance.now());
  const rec = await recording(page);
  const drawn = await page.evaluate((from, to) => velmoraTap.draws.filter(([t]) => t >= from && t <= to), start, end);
  const draws = drawn.map(([t]) => t);
  await page.close();

  const result = compare(rec.samples, native);
  // Gaps between draws: the longest, and the longest that holds no stall.
  let longest = 0, longestQuiet = 0;
  for (let i = 1; i < draws.length; ++i) {
    const gap = draws[i] - draws[i - 1];
    longest = Math.max(longest, gap);
    if (!stallTimes.some((s) => s < draws[i] && s + stallMs > draws[i - 1])) longestQuiet = Math.max(longestQuiet, gap);
  }
  const rate = (draws.length - 1) / ((end - start) / 1000);
  if (process.env.VELMORA_WEB_DEBUG) {
    for (let i = 1; i < drawn.length; ++i) {
      const gap = drawn[i][0] - drawn[i - 1][0];
      if (gap > 25) console.log(`debug: gap ${gap.toFixed(0)} ms at ${(drawn[i][0] - start).toFixed(0)} ms, lag ${(drawn[i][1] / 44.1).toFixed(1)} ms; stalls at ${stallTimes.map((t) => (t - start).toFixed(0)).join(' ')}`);
    }
  }
  // The page's own figure: how far the picture trails the music it works out,
  // at draws 100 ms and more after a stall.
  let drift = 0;
  for (const [t, lag] of drawn) {
    if (!stallTimes.some((s) => t >= s && t < s + stallMs + 100)) drift = Math.max(drift, Math.abs(lag) / 44.1);
  }
  console.log(`figure: ${what}: ${result.sound ? result.seconds.toFixed(1) : 0} s recorded, ` +
    `${result.mismatches ?? '-'} samples differ from the native music` +
    (result.mismatches ? ` (the first ${result.firstMs.toFixed(1)} ms in), ${result.breaks} breaks` : '') +
    `; ${rate.toFixed(1)} draws a second; longest gap between draws ${longest.toFixed(0)} ms ` +
    `(${longestQuiet.toFixed(0)} ms away from the stalls); the picture within ${drift.toFixed(1)} ms of the music ` +
    `100 ms after a stall and away from them (the page's figure); ${rec.inexact} samples not 16-bit values`);
  check(rec.taps === 1, `${what}: the page connects one node to the speakers`, `${rec.taps}`);
  check(result.sound && result.silentFirst, `${what}: the tap hears the music from its beginning`);
  check(result.sound && result.seconds >= ListenMs / 1000 && result.mismatches === 0,
    `${what}: the recording is one unbroken stretch of the native music`,
    result.sound ? `${result.seconds.toFixed(1)} s, ${result.mismatches} samples differ` : 'silence');
  check(rate >= 30, `${what}: the page keeps drawing`, `${rate.toFixed(1)} a second`);
}

// A browser without AudioWorklet: the title card says so, and there is no
// silent show to start.
async function withoutWorklet(browser, base) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => { delete window.AudioWorkletNode; });
  await page.goto(`${base}index.html?autostart=1`);
  let said = false;
  try {
    await page.waitForFunction(() => !!document.getElementById('no-sound'), { timeout: 30000, polling: 50 });
    said = true;
  } catch (e) {
    // reported below
  }
  await sleep(500);
  const card = await page.evaluate(() => ({
    note: document.getElementById('no-sound') ? document.getElementById('no-sound').textContent : '',
    title: !document.getElementById('title').hidden,
    play: document.getElementById('play').disabled,
    state: window.velmoraPage.state,
  }));
  await page.close();
  check(said && /AudioWorklet/.test(card.note) && card.title && card.play && card.state === 'unplayable',
    'without AudioWorklet the title card says why the show cannot play, and it does not start', card.note);
}

(async () => {
  const server = await serve(path.resolve(site));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const { browser, profile } = await launchChromium();
  try {
    await withoutWorklet(browser, base);
    for (const scene of scenes) {
      const native = readWav(path.join(references, `scene${scene}.wav`));
      for (const stallMs of stalls) await listen(browser, base, scene, stallMs, native);
    }
  } catch (e) {
    check(false, 'the listening tests ran through', String(e && e.stack || e));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log('LISTEN TESTS DONE');
  process.exit(failed() ? 1 : 0);
})();
