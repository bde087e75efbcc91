// The music worklet (web/audio-worklet.js) under node, with the audio
// thread's globals stood in: at the music's own rate it passes every sample
// unchanged; at a context rate of its sound device's it resamples without a
// break at the edges of blocks and render quanta, keeps the music's place
// (what it reports to the page) in the music's frames, and plays out the end.
//   node tests/web/worklet.test.js
// Prints PASS:/FAIL: lines and "WORKLET TESTS DONE".
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { check, failed } = require('./common');

const source = fs.readFileSync(path.join(__dirname, '../../web/audio-worklet.js'), 'utf8');
const MusicRate = 44100;
const Quantum = 128;

// A processor in a context at `rate`; its reports to the page are collected.
function processor(rate, startFrames) {
  const sandbox = { sampleRate: rate, currentFrame: 0, reports: [] };
  sandbox.AudioWorkletProcessor = class {
    constructor() { this.port = { postMessage: (m) => sandbox.reports.push(m) }; }
  };
  sandbox.registerProcessor = (name, type) => { sandbox.Type = type; };
  vm.runInNewContext(source, sandbox);
  const p = new sandbox.Type({ processorOptions: { startFrames, musicRate: MusicRate } });
  // Renders `quanta` render quanta; returns the left and right output.
  p.render = (quanta) => {
    const left = [], right = [];
    for (let q = 0; q < quanta; ++q) {
      const out = [new Float32Array(Quantum), new Float32Array(Quantum)];
      p.process([], [out]);
      sandbox.currentFrame += Quantum;
      left.push(...out[0]);
      right.push(...out[1]);
    }
    return { left, right };
  };
  p.reports = sandbox.reports;
  return p;
}

// The music: a slow ramp on the left, its negative on the right, sent in
// blocks of a flip's 735 frames as the page sends them.
const Frames = 735 * 12;
const music = (n) => (n % 4000) / 4000;
function send(p) {
  for (let frame = 0; frame < Frames; frame += 735) {
    const left = new Float32Array(735), right = new Float32Array(735);
    for (let i = 0; i < 735; ++i) {
      left[i] = music(frame + i);
      right[i] = -music(frame + i);
    }
    p.receive({ frame, left, right });
  }
  p.receive({ end: true });
}

{
  const p = processor(MusicRate, 2000);
  send(p);
  const { left, right } = p.render(Math.ceil(Frames / Quantum) + 2);
  let same = 0;
  for (let n = 0; n < Frames; ++n) if (left[n] === Math.fround(music(n)) && right[n] === -Math.fround(music(n))) ++same;
  check(same === Frames && left.slice(Frames).every((s) => s === 0),
    'at the music\'s rate every sample passes unchanged, then silence', `${same} of ${Frames}`);
}

for (const rate of [48000, 32000]) {
  const p = processor(rate, 2000);
  send(p);
  const expected = Math.floor((Frames - 1) * rate / MusicRate);
  const { left, right } = p.render(Math.ceil((Frames * rate) / MusicRate / Quantum) + 2);
  // Output frame k lies at the music's frame k * 44100 / rate; the ramp is
  // linear between its wraps, so interpolation gives it exactly (to a float's
  // rounding) everywhere but across a wrap.
  let worst = 0, off = 0;
  for (let k = 0; k < expected; ++k) {
    const t = (k * MusicRate) / rate;
    if (Math.floor(t / 4000) !== Math.floor((t + 1) / 4000)) continue;
    const error = Math.max(Math.abs(left[k] - music(t)), Math.abs(right[k] + music(t)));
    if (error > 1e-5) ++off;
    worst = Math.max(worst, error);
  }
  const last = p.reports[p.reports.length - 1];
  const tail = left.slice(expected + 3).findIndex((s) => s !== 0);
  check(off === 0 && tail < 0,
    `at ${rate} a second the music is resampled without a break, then silence`, `worst error ${worst.toExponential(1)}, ${off} off, sound after the end at ${tail}`);
  check(last.played === Frames && last.queued === 0 && last.dry === 0 &&
    Math.abs(last.at / MusicRate - (expected + 1) / rate) < 2 * Quantum / rate,
    `at ${rate} a second the worklet reports the music's frames and the context's time at the music's rate`,
    `played ${last.played}, at ${last.at.toFixed(0)}`);
}

console.log('WORKLET TESTS DONE');
process.exit(failed() ? 1 : 0);
