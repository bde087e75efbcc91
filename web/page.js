// The page around the show: the title card and its loading bar, the Play
// button, the stage and full screen, the keys, the end card, and the services
// the program's web backend calls (src/platform/web): drawing, waiting for an
// animation frame, and the sound.
//
// The address may carry ?scene=N (1 to 5), ?seed=N and ?autostart=1 (start
// without the Play button, for kiosks and tests), which become the program's
// --scene, --seed and --windowed. ?hold=N keeps the picture of flip N on the
// canvas and stops the show there (for tests).
'use strict';

(function () {
  const params = new URLSearchParams(window.location.search);
  const number = (name) => (/^\d{1,10}$/.test(params.get(name) || '') ? params.get(name) : null);

  const args = ['--windowed', '--data', '/data'];
  if (number('scene') !== null) args.push('--scene', number('scene'));
  if (number('seed') !== null) args.push('--seed', number('seed'));

  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const canvas = $('picture');
  const picture = velmoraPicture(canvas);  // web/picture.js
  const titleCard = $('title');
  const endCard = $('end');
  const playButton = $('play');
  const bar = $('bar');

  const FrameMs = 1000 / 60;

  // What the program's backend calls, and what a test reads.
  const velmora = {
    state: 'loading',  // loading, ready, playing, ended
    exitCode: null,
    messages: [],
    keys: [],
    draws: 0,
    animationFrames: 0,
    playAt: 0,         // performance.now() of the Play click (or the autostart)
    firstDrawAt: 0,
    holdFlip: number('hold') !== null ? Number(number('hold')) : 0,
    held: false,
    // Main-thread work per animation frame in milliseconds: the program's
    // work between two animation frames, with the sound mixed in between.
    frameWork: [],
    audio: { context: null, node: null, start: 0, blocks: 0, loudBlocks: 0 },

    takeKey() { return this.keys.length ? this.keys.shift() : 0; },
    message(text, caption) {
      this.messages.push(text);
      console.error((caption ? caption + ': ' : '') + text);
    },
    showCursor(show) { stage.style.cursor = show ? '' : 'none'; },
    showStarted() {
      titleCard.hidden = true;
      endCard.hidden = true;
      canvas.hidden = false;
      window.dispatchEvent(new Event('velmora-show-started'));  // for controls.js
    },
    draw(pointer, width, height) {
      picture.draw(Module.HEAPU8.subarray(pointer, pointer + width * height * 4), width, height);
      if (++this.draws === 1) this.firstDrawAt = performance.now();
    },

    // kind 0: the next animation frame (in a hidden tab, which has none, a
    // frame's time); 1: a moment for the page (a message); 2: about a
    // millisecond; 3: for ever (a held picture).
    wait(kind) {
      const now = performance.now();
      work.total += now - work.resumed;
      return new Promise((resolve) => {
        const resume = () => {
          work.resumed = performance.now();
          resolve();
        };
        if (kind === 0) {
          const frame = () => {
            clearTimeout(timer);
            ++this.animationFrames;
            this.frameWork.push(work.total);
            if (this.frameWork.length > 100000) this.frameWork.splice(0, 50000);
            work.total = 0;
            resume();
          };
          // A tab hidden while waiting gets no animation frame: the timer ends the wait.
          const timer = setTimeout(() => { cancelAnimationFrame(id); resume(); },
                                   document.hidden ? FrameMs : 250);
          const id = document.hidden ? 0 : requestAnimationFrame(frame);
        } else if (kind === 1) {
          const channel = new MessageChannel();
          channel.port1.onmessage = resume;
          channel.port2.postMessage(0);
        } else if (kind === 2) {
          setTimeout(resume, 1);
        } else {
          this.held = true;
        }
      });
    },

    // The sound: a script processor on the page's audio context pulls blocks
    // of the music from the program (velmora_audio_pull) on the main thread.
    audioOpen(rate, blockFrames, output) {
      const a = this.audio;
      if (!a.context) a.context = makeAudioContext(rate);
      if (!a.context || a.context.sampleRate !== rate) return false;
      const node = a.context.createScriptProcessor(blockFrames, 0, 2);
      node.onaudioprocess = (event) => {
        const started = performance.now();
        const out = event.outputBuffer;
        const frames = out.length;
        const pointer = Module._velmora_audio_pull(output, frames) >> 2;
        const samples = Module.HEAPF32.subarray(pointer, pointer + 2 * frames);
        out.getChannelData(0).set(samples.subarray(0, frames));
        out.getChannelData(1).set(samples.subarray(frames, 2 * frames));
        ++a.blocks;
        if (samples.some((s) => s !== 0)) ++a.loudBlocks;
        work.total += performance.now() - started;
      };
      node.connect(a.context.destination);
      a.node = node;
      a.start = a.context.currentTime;
      if (a.context.state !== 'running') a.context.resume().catch(() => {});
      return true;
    },
    audioClose() {
      const a = this.audio;
      if (!a.node) return;
      a.node.onaudioprocess = null;
      a.node.disconnect();
      a.node = null;
    },
    // The music played since audioOpen; -1 while the context does not run.
    audioPlayedMs() {
      const a = this.audio;
      if (!a.node || a.context.state !== 'running') return -1;
      return (a.context.currentTime - a.start) * 1000;
    },

    showEnded(code) {
      this.state = 'ended';
      this.exitCode = code;
      canvas.hidden = true;
      titleCard.hidden = true;
      endCard.hidden = false;
      $('end-text').textContent = code === 0 ? 'The show has ended.'
        : (this.messages.length ? this.messages[this.messages.length - 1] : 'The show could not start.');
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      $('again').focus();
      window.dispatchEvent(new Event('velmora-show-ended'));  // for controls.js
    },
  };
  const work = { total: 0, resumed: performance.now() };

  function makeAudioContext(rate) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    try {
      return new Context({ sampleRate: rate, latencyHint: 'playback' });
    } catch (e) {
      return null;
    }
  }

  function play() {
    if (velmora.state !== 'ready' && velmora.state !== 'ended') return;
    // Made and resumed within the click, as browsers want for sound.
    if (!velmora.audio.context) velmora.audio.context = makeAudioContext(44100);
    if (velmora.audio.context && velmora.audio.context.state !== 'running') velmora.audio.context.resume().catch(() => {});
    velmora.state = 'playing';
    velmora.exitCode = null;
    velmora.messages = [];
    velmora.keys = [];
    velmora.draws = 0;
    velmora.firstDrawAt = 0;
    velmora.frameWork = [];
    velmora.playAt = performance.now();
    work.total = 0;
    work.resumed = performance.now();
    Module.callMain(args.slice());
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  playButton.addEventListener('click', play);
  $('again').addEventListener('click', play);
  stage.addEventListener('dblclick', toggleFullScreen);
  window.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key === 'f' || event.key === 'F') {
      toggleFullScreen();
      event.preventDefault();
    } else if (event.key === 'Escape' && velmora.state === 'playing') {
      velmora.keys.push(27);
      event.preventDefault();
    }
  });
  // A context that could not start without a gesture starts at the first one.
  for (const type of ['pointerdown', 'keydown']) {
    window.addEventListener(type, () => {
      const c = velmora.audio.context;
      if (c && c.state === 'suspended') c.resume().catch(() => {});
    });
  }

  function progress(fraction) {
    bar.firstElementChild.style.width = Math.round(Math.min(Math.max(fraction, 0), 1) * 100) + '%';
  }

  window.velmoraPage = velmora;
  window.Module = {
    velmora,
    arguments: args,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // "Downloading data... (loaded/total)" while the show's files arrive.
    setStatus(text) {
      const m = /\((\d+)\/(\d+)\)/.exec(text || '');
      if (m && Number(m[2]) > 0) progress(Number(m[1]) / Number(m[2]));
    },
    onRuntimeInitialized() {
      progress(1);
      bar.classList.add('done');
      velmora.state = 'ready';
      playButton.disabled = false;
      playButton.textContent = 'Play';
      if (params.get('autostart') === '1') play();
      else playButton.focus();
    },
    onAbort(what) {
      velmora.message(String(what), 'Velmora');
      velmora.showEnded(1);
    },
  };
})();
