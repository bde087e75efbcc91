// The page around the show: the title card and its loading bar, the Play
// button, the stage and full screen, the keys, the end card, and the services
// the program's web backend calls (src/platform/web): the pictures, waiting
// for an animation frame, and the sound.
//
// The program runs ahead of what is heard: every flip sends 1/60 s of music
// to the audio worklet (audio-worklet.js), which plays it off the main thread,
// and leaves its picture here; at each animation frame the page draws the
// latest picture whose music the speakers have reached.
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
  const Rate = 44100;
  const FramesPerFlip = Rate / 60;
  // The worklet starts to play (and starts again after running dry) with this
  // much music queued: 0.75 s, so that a slow start on a busy machine does not
  // run it dry at once.
  const StartFrames = Rate * 3 / 4;
  // An output timestamp further than this from the context's own clock (half
  // a second, more than any sound device's latency) is on another clock.
  const StampToleranceFrames = Rate / 2;
  // Whether this browser can play the music: it needs an AudioWorklet, which
  // browsers give a secure page only (https, or one from this computer).
  // Without it the title card says so instead of offering Play.
  const canPlay = typeof AudioWorkletNode === 'function' && window.isSecureContext &&
    !!(window.AudioContext || window.webkitAudioContext);

  // What the program's backend calls, and what a test reads.
  const velmora = {
    state: 'loading',  // loading, ready, playing, ended; unplayable without AudioWorklet
    exitCode: null,
    messages: [],
    keys: [],
    draws: 0,
    animationFrames: 0,
    playAt: 0,         // performance.now() of the Play click (or the autostart)
    firstDrawAt: 0,
    holdFlip: number('hold') !== null ? Number(number('hold')) : 0,
    held: false,
    escaped: false,    // the viewer pressed Escape: the show ends without playing out
    // Main-thread work per animation frame in milliseconds: the program's
    // work between two animation frames, the music's mixing included.
    frameWork: [],
    // Pictures made and not yet shown, in order: { pointer, width, height, frame }
    // with the music's sample frame they belong to.
    pictures: [],
    picturesDropped: 0,
    shownFrame: -1,    // the music's frame of the picture drawn last
    // The music: `queued` is the frame after the last one sent; `report` the
    // worklet's last word; `position` the frame at the speakers as last worked
    // out (it never goes back); while the context does not run, the page's
    // clock moves it on from `clock` (the moment and the frame).
    // `waiting` holds what waits for the worklet's next report.
    audio: {
      context: null, loading: null, worklet: false, node: null,
      queued: 0, report: null, position: 0, clock: null, skipped: 0, waiting: [], ticks: [],
      blocks: 0, loudBlocks: 0,
    },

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

    // A picture of the program's: drawn when the music reaches `frame`.
    picture(pointer, width, height, frame) {
      this.pictures.push({ pointer, width, height, frame });
    },
    // The held picture of ?hold=N: drawn at once, and the show stops there.
    hold(pointer, width, height) {
      this.held = true;
      this.draw(pointer, width, height);
    },
    // The picture to draw now, or null. Pictures go one an animation frame,
    // each when the speakers are within half a flip of its music, so that the
    // small unsteadiness of the audio clock neither repeats nor drops one;
    // more than 1.25 flips behind (after a stall), the latest due picture is
    // drawn at once and those before it are dropped.
    duePicture() {
      const position = this.musicFrame();
      const q = this.pictures;
      if (!q.length || q[0].frame > position + FramesPerFlip / 2) return null;
      let due = q.shift();
      if (position - due.frame > FramesPerFlip * 5 / 4) {
        while (q.length && q[0].frame <= position) {
          ++this.picturesDropped;
          due = q.shift();
        }
      }
      return due;
    },

    // kind 0: the next animation frame (in a hidden tab, which has none, a
    // frame's time); 2: about a millisecond; 3: for ever (a held picture).
    wait(kind) {
      const now = performance.now();
      work.total += now - work.resumed;
      return new Promise((resolve) => {
        const resume = () => {
          work.resumed = performance.now();
          resolve();
        };
        if (kind === 0) {
          // A tab hidden while waiting gets no animation frame: the timer, or
          // the worklet's next report (a hidden tab's timers may come once a
          // second), ends the wait.
          let waiting = true;
          const unseen = () => {
            if (!waiting) return;
            waiting = false;
            clearTimeout(timer);
            cancelAnimationFrame(id);
            // Nothing is drawn: the pictures that are due go.
            const due = this.duePicture();
            if (due) ++this.picturesDropped;
            resume();
          };
          const timer = setTimeout(unseen, document.hidden ? FrameMs : 250);
          if (document.hidden) this.audio.waiting.push(unseen);
          const id = document.hidden ? 0 : requestAnimationFrame(() => {
            waiting = false;
            clearTimeout(timer);
            resume();
          });
        } else if (kind === 2) {
          setTimeout(resume, 1);
        }
      });
    },

    // The sound: an audio worklet plays the music that the program sends it.
    audioOpen(rate) {
      const a = this.audio;
      if (!a.context || !a.worklet) return false;
      let node;
      try {
        node = new AudioWorkletNode(a.context, 'velmora-music', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
          // At another rate than the music's, the worklet resamples it.
          processorOptions: { startFrames: StartFrames, musicRate: rate },
        });
      } catch (e) {
        return false;
      }
      node.port.onmessage = (event) => {
        a.report = event.data;
        if (a.waiting.length) a.waiting.splice(0).forEach((check) => check());
      };
      node.connect(a.context.destination);
      a.node = node;
      a.queued = 0;
      a.report = null;
      a.position = 0;
      a.clock = null;
      a.ticks = [];
      a.skipped = 0;
      a.blocks = a.loudBlocks = 0;
      if (a.context.state !== 'running') a.context.resume().catch(() => {});
      return true;
    },
    // `frames` frames of the music, left then right, as floats at `pointer`.
    audioQueue(pointer, frames) {
      const a = this.audio;
      if (!a.node) return;
      const at = pointer >> 2;
      const left = Module.HEAPF32.slice(at, at + frames);
      const right = Module.HEAPF32.slice(at + frames, at + 2 * frames);
      ++a.blocks;
      if (left.some((s) => s !== 0) || right.some((s) => s !== 0)) ++a.loudBlocks;
      a.node.port.postMessage({ frame: a.queued, left, right }, [left.buffer, right.buffer]);
      a.queued += frames;
    },
    // Resolves when the queued music has played, at once when the viewer
    // ended the show or nothing plays it.
    audioPlayOut() {
      const a = this.audio;
      if (!a.node) return Promise.resolve();
      a.node.port.postMessage({ end: true });
      // At the latest a while after the music should have ended (a context
      // that runs but plays nothing).
      const limitMs = 2000 + (a.queued - this.musicFrame()) * 1000 / Rate;
      return new Promise((resolve) => {
        const timer = setTimeout(resolve, limitMs);
        const check = () => {
          if (this.escaped || this.musicFrame() >= a.queued || a.context.state !== 'running') {
            clearTimeout(timer);
            resolve();
          } else {
            a.waiting.push(check);
          }
        };
        check();
      });
    },
    audioClose() {
      const a = this.audio;
      if (!a.node) return;
      a.node.port.postMessage({ stop: true });
      a.node.port.onmessage = null;
      a.node.disconnect();
      a.node = null;
      a.waiting.splice(0).forEach((check) => check());
    },
    // The music played since audioOpen, at the speakers; -1 without music.
    audioPlayedMs() {
      return this.audio.node ? this.musicFrame() * 1000 / Rate : -1;
    },
    // The music's sample frame at the speakers. Between the worklet's reports
    // the context's clock moves it on (as far as the worklet had music), and
    // the output's latency is taken off. While the context does not run (no
    // sound device, a tab that may not play sound), the page's clock stands
    // in, and the worklet is told to drop what was due meanwhile.
    musicFrame() {
      const a = this.audio;
      const now = performance.now();
      const c = a.context;
      let position = a.position;
      if (a.node && c.state === 'running') {
        a.clock = null;
        const r = a.report;
        if (r) {
          let speaker = (this.contextTime(now) - (c.outputLatency || 0)) * Rate;
          // The output's timestamp, where it agrees with the context's clock:
          // some engines give a performanceTime on a clock of their own (ahead
          // of performance.now() and running at another pace), which would
          // hold the music's place back for ever.
          const stamp = c.getOutputTimestamp ? c.getOutputTimestamp() : null;
          if (stamp && stamp.performanceTime > 0) {
            const stamped = (stamp.contextTime + (now - stamp.performanceTime) / 1000) * Rate;
            if (Math.abs(stamped - speaker) <= StampToleranceFrames) speaker = stamped;
          }
          position = r.played + Math.min(speaker - r.at, r.playing ? r.queued : 0);
        }
      } else {
        a.ticks = [];  // the context's clock stands still meanwhile
        if (!a.clock) a.clock = { time: now, frame: a.position };
        position = a.clock.frame + (now - a.clock.time) * Rate / 1000;
        if (a.node && position - a.skipped >= FramesPerFlip) {
          a.skipped = Math.floor(position);
          a.node.port.postMessage({ skipTo: a.skipped });
        }
      }
      a.position = Math.max(a.position, position);
      return a.position;
    },

    // The context's time at `now`, moving smoothly: some engines move
    // currentTime on in steps of their sound device's buffers (20 ms and
    // more), which would leave animation frames without a picture due and
    // bring two due at the next. Between the steps it runs on with the page's
    // clock, from the freshest reading of the last half second (the one just
    // after a step), and never more than 0.1 s past currentTime.
    contextTime(now) {
      const a = this.audio;
      const time = a.context.currentTime;
      const offset = time - now / 1000;
      const t = a.ticks;
      if (!t.length || now - t[t.length - 1].at >= 4) t.push({ at: now, offset });
      else t[t.length - 1].offset = Math.max(t[t.length - 1].offset, offset);
      while (now - t[0].at > 500) t.shift();
      let best = -Infinity;
      for (const tick of t) best = Math.max(best, tick.offset);
      return Math.min(now / 1000 + best, time + 0.1);
    },

    showEnded(code) {
      this.state = 'ended';
      this.exitCode = code;
      this.pictures = [];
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
    // The music's own rate where the browser gives it; else the device's,
    // and the worklet resamples.
    for (const settings of [{ sampleRate: rate, latencyHint: 'playback' }, { latencyHint: 'playback' }]) {
      try {
        return new Context(settings);
      } catch (e) { /* the next */ }
    }
    return null;
  }

  // The worklet's script, loaded once into the context.
  function loadWorklet(a) {
    if (!a.context) return Promise.resolve();
    if (!a.loading) {
      a.loading = a.context.audioWorklet.addModule('audio-worklet.js').then(() => { a.worklet = true; }, (e) => {
        velmora.message('The music could not start: ' + String(e && e.message || e), 'Velmora');
      });
    }
    return a.loading;
  }

  // Each play's own loop of animation frames: the due picture is drawn.
  let plays = 0;
  function pictureLoop(play) {
    const frame = () => {
      if (play !== plays || velmora.state !== 'playing' || velmora.held) return;
      requestAnimationFrame(frame);
      ++velmora.animationFrames;
      velmora.frameWork.push(work.total);
      if (velmora.frameWork.length > 100000) velmora.frameWork.splice(0, 50000);
      work.total = 0;
      const due = velmora.duePicture();
      if (due) {
        velmora.shownFrame = due.frame;
        velmora.draw(due.pointer, due.width, due.height);
      }
    };
    requestAnimationFrame(frame);
  }

  function play() {
    if (velmora.state !== 'ready' && velmora.state !== 'ended') return;
    const a = velmora.audio;
    // Made and resumed within the click, as browsers want for sound.
    if (!a.context) a.context = makeAudioContext(Rate);
    if (a.context && a.context.state !== 'running') a.context.resume().catch(() => {});
    velmora.state = 'playing';
    velmora.exitCode = null;
    velmora.messages = [];
    velmora.keys = [];
    velmora.escaped = false;
    velmora.held = false;
    velmora.draws = 0;
    velmora.firstDrawAt = 0;
    velmora.frameWork = [];
    velmora.pictures = [];
    velmora.picturesDropped = 0;
    velmora.playAt = performance.now();
    const play = ++plays;
    loadWorklet(a).then(() => {
      if (play !== plays) return;
      if (!a.worklet) {
        if (!velmora.messages.length) velmora.message('The music could not start: the browser gave the page no audio context.');
        velmora.showEnded(1);
        return;
      }
      work.total = 0;
      work.resumed = performance.now();
      pictureLoop(play);
      Module.callMain(args.slice());
    });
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
      velmora.escaped = true;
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
      if (!canPlay) {
        // A silent show is no show: say why instead.
        const note = document.createElement('p');
        note.id = 'no-sound';
        note.className = 'line';
        note.textContent = window.isSecureContext
          ? 'This browser cannot play the show\'s music: it has no AudioWorklet. A current browser plays it.'
          : 'This page cannot play the show\'s music here: browsers play it from an https:// address ' +
            'or from this computer (localhost), not over plain http.';
        titleCard.insertBefore(note, playButton);
        playButton.textContent = 'No sound in this browser';
        velmora.state = 'unplayable';
        return;
      }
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
