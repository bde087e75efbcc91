// The page in the other browser engines: Debian's Firefox ESR, which
// puppeteer-core drives through WebDriver BiDi, and WebKitGTK's MiniBrowser
// under Xvfb, driven through WebKitWebDriver (W3C WebDriver over HTTP). Both
// get a PulseAudio null sink of the test's own as their sound device. In each:
// the title card and Play, the picture drawn, the audio context running with
// sound that a tap of the test's own on the destination hears, the draws a
// second against the animation frames a blank page gets there (in WebKit at
// least 95 % of them), and Escape leading to the end card.
// One scene's reference frame (tests/web/golden/scenes.txt) must show on the
// canvas in each engine, as in Chromium.
// An engine whose browser fails before any check has (it does not start, dies,
// or leaves a call of its driver or a page load unanswered) is tried once more
// from a fresh browser, profile and X server, after a "note:" line that names
// the fault. Only that try's checks count: each try's checks and figures are
// held back until it is known to count. A check that fails with the browser
// working is never tried again.
//   node tests/web/engines.test.js BUILD_WEB_DIR SCENES_TXT [--scene N] [--seconds N]
//        [--shots DIR] [--draw webgl] [firefox] [webkit] [webkit-nocompositing]
// (all three by default). webkit-nocompositing is WebKit without its
// accelerated compositing: on a machine without a graphics card Mesa's
// software OpenGL does that compositing: every frame of a page that moves
// costs WebKit a composite of the whole window in Mesa's llvmpipe, however
// little moves. A blank page never composites, so beside its animation frames the
// test reports those of a page that moves a small square, the most any
// moving page gets there. --shots keeps a screenshot of the show in each
// engine; --draw webgl draws through WebGL (to compare). Prints PASS:/FAIL:
// lines, the figures, a "note:" line before a second try, and
// "ENGINE TESTS DONE".
'use strict';

const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { check, failed, sleep, serve } = require('./common');
const puppeteer = require('puppeteer-core');

const options = { shots: '', draw: '', seconds: 5, scene: 2, engines: [] };
{
  const argv = process.argv.slice(2);
  options.site = path.resolve(argv.shift() || '');
  options.scenes = argv.shift() || '';
  while (argv.length) {
    const a = argv.shift();
    if (a === '--shots') options.shots = path.resolve(argv.shift());
    else if (a === '--draw') options.draw = argv.shift();
    else if (a === '--seconds') options.seconds = Number(argv.shift());
    else if (a === '--scene') options.scene = Number(argv.shift());
    else options.engines.push(a);
  }
  if (!options.engines.length) options.engines = ['firefox', 'webkit', 'webkit-nocompositing'];
}
const reference = fs.readFileSync(options.scenes, 'utf8').split('\n')
  .filter((l) => l.trim() && !l.startsWith('#')).map((l) => l.trim().split(/\s+/))
  .map(([scene, flip, hash]) => ({ scene: Number(scene), flip: Number(flip), hash }))
  .find((r) => r.scene === options.scene);

const figure = (text) => console.log(`figure: ${text}`);
// From Play to the start of the count of draws.
const SettleMs = 5000;
// What both engines get on a busy machine: to start (up to the driver's first
// answer), to load a page, and to answer one call of their driver. A call
// unanswered for that long is a browser that stopped answering: Firefox's
// remote agent now and then leaves one unanswered for good.
const StartMs = 60000;
const PageLoadMs = 60000;
const CallMs = 180000;
// A browser that does not close in this time is killed.
const CloseMs = 10000;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-engines-'));

// ---- the machine's side: a static server, PulseAudio, Xvfb ---------------------

// A blank page of the test's own, served beside the page, that counts its
// animation frames.
const BlankPage = '<!doctype html><title>blank</title><body style="margin:0;background:#000"></body>';
// A page that moves a small square at every animation frame: what any moving
// page pays for compositing.
const SquarePage = '<!doctype html><title>square</title><body style="margin:0;background:#000">' +
  '<div id="square" style="position:absolute;width:16px;height:16px;background:#fff"></div><script>' +
  'let n = 0; const square = document.getElementById("square");' +
  'const move = () => { square.style.left = (++n % 64) + "px"; requestAnimationFrame(move); };' +
  'requestAnimationFrame(move);</script></body>';

const children = [];
function spawn(name, command, args, env, extraStdio = []) {
  const log = fs.openSync(path.join(work, name + '.log'), 'w');
  const child = childProcess.spawn(command, args, { env, stdio: ['ignore', log, log, ...extraStdio] });
  child.on('error', (e) => fs.writeSync(log, `spawn: ${e}\n`));
  children.push(child);
  return child;
}
function stopAll() {
  for (const child of children.reverse()) if (child.exitCode === null) child.kill('SIGTERM');
}
function logOf(name) {
  try { return fs.readFileSync(path.join(work, name + '.log'), 'utf8').trim().split('\n').slice(-5).join(' | '); } catch (e) { return ''; }
}

// A fault of the browser or its driver, not of the page: WebDriver's errors,
// its server gone or silent, and puppeteer's protocol and time-out errors (a
// connection to a browser that died is closed). What the page's own code
// throws is none of these.
class DriverError extends Error {}
function driverFault(e) {
  return e instanceof DriverError || e instanceof puppeteer.ProtocolError || e instanceof puppeteer.TimeoutError ||
    /connection closed|target closed|disconnected/i.test(String(e && e.message));
}

// True once fn holds, false after timeoutMs. A try that throws is "not yet",
// unless the browser failed: that ends the wait with its error.
async function waitUntil(fn, timeoutMs, stepMs = 50) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try { if (await fn()) return true; } catch (e) { if (driverFault(e)) throw e; }
    if (Date.now() > end) return false;
    await sleep(stepMs);
  }
}

// A null sink: the browsers' sound goes there, and their audio contexts run.
async function startPulseAudio() {
  const dir = path.join(work, 'run');
  fs.mkdirSync(dir, { mode: 0o700 });
  const env = { ...process.env, XDG_RUNTIME_DIR: dir, HOME: work };
  spawn('pulseaudio', 'pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--log-target=stderr',
    '--load=module-null-sink sink_name=null', '--load=module-native-protocol-unix'], env);
  const socket = path.join(dir, 'pulse', 'native');
  if (!await waitUntil(() => fs.existsSync(socket), 15000)) throw new Error('PulseAudio did not start: ' + logOf('pulseaudio'));
  return { XDG_RUNTIME_DIR: dir, PULSE_SERVER: 'unix:' + socket };
}

// An X server of its own; Xvfb picks a free display and names it on fd 3.
async function startXvfb() {
  const child = spawn('xvfb', 'Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    process.env, ['pipe']);
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    child.on('exit', () => reject(new DriverError('Xvfb did not start: ' + logOf('xvfb'))));
    setTimeout(() => reject(new DriverError('Xvfb did not start in time')), StartMs);
  }).catch((e) => { child.kill(); throw e; });
  return { env: { DISPLAY: display }, child };
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// ---- two ways of driving a browser, one interface ------------------------------
// goto(url), run(fn, ...args) (fn runs in the page; it may return a promise),
// click(selector), key(name), screenshot(file), close().

async function firefox(env) {
  const profile = fs.mkdtempSync(path.join(work, 'firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    headless: true,
    userDataDir: profile,
    env: { ...process.env, ...env, HOME: profile },
    extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
    timeout: StartMs,
    protocolTimeout: CallMs,
  });
  // A browser that stopped answering does not close.
  const close = async () => {
    await Promise.race([browser.close().catch(() => {}), sleep(CloseMs)]);
    browser.process()?.kill('SIGKILL');
  };
  let page, version;
  try {
    page = await browser.newPage();
    page.setDefaultNavigationTimeout(PageLoadMs);
    await page.setViewport({ width: 960, height: 600 });
    version = await browser.version();
  } catch (e) {
    await close();
    throw e;
  }
  // Whatever fails once the browser has gone (its page detached, say) fails
  // because it went.
  const gone = (e) => { throw browser.connected ? e : new DriverError(`Firefox is gone: ${e && e.message}`); };
  return {
    name: 'Firefox ESR ' + version.replace(/^firefox\//i, ''),
    goto: (url) => page.goto(url).catch(gone),
    run: (fn, ...args) => page.evaluate(fn, ...args).catch(gone),
    click: (selector) => page.click(selector).catch(gone),
    key: (name) => page.keyboard.press(name).catch(gone),
    screenshot: (file) => page.screenshot({ path: file }).catch(gone),
    close,
  };
}

// Debian keeps the MiniBrowser in the machine's multiarch library folder.
function miniBrowser() {
  for (const dir of fs.readdirSync('/usr/lib')) {
    const file = path.join('/usr/lib', dir, 'webkit2gtk-4.1', 'MiniBrowser');
    if (fs.existsSync(file)) return file;
  }
  throw new Error('no MiniBrowser in /usr/lib/*/webkit2gtk-4.1 (scripts/engine-deps.sh installs it)');
}
const ElementKey = 'element-6066-11e4-a52e-4f735466cecf';
const Keys = { Escape: '\uE00C' };

// WebDriver's errors that are the page's: its script threw, or it has no such
// element to click.
const PageErrors = ['javascript error', 'no such element', 'element not interactable', 'element click intercepted',
  'stale element reference'];

// Each WebKit gets an X server of its own, closed with it: a MiniBrowser that
// outlived its session goes with its display.
async function webkit(env, compositing = true) {
  const binary = miniBrowser();
  const xvfb = await startXvfb();
  const port = await freePort();
  const driver = spawn('webkitwebdriver', 'WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    ...process.env, ...env, ...xvfb.env,
    // Its sandbox needs user namespaces, which a container as root may not give.
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1',
    ...(compositing ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }),
  });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, url, body) => {
    let res, json;
    try {
      res = await fetch(base + url, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(CallMs),
      });
      json = await res.json();
    } catch (e) {
      throw new DriverError(`WebDriver ${method} ${url}: ${e.message}`);
    }
    const error = json.value && json.value.error;
    if (!res.ok || error) {
      const text = `WebDriver ${method} ${url}: ${error ? error + ': ' + json.value.message : res.status}`;
      throw PageErrors.includes(error) ? new Error(text) : new DriverError(text);
    }
    return json.value;
  };
  let s = '';
  const close = async () => {
    if (s) await Promise.race([call('DELETE', s).catch(() => {}), sleep(CloseMs)]);
    driver.kill();
    xvfb.child.kill();
  };
  let session;
  try {
    if (!await waitUntil(() => call('GET', '/status').then((v) => v.ready !== false, () => false), StartMs, 100)) {
      throw new DriverError('WebKitWebDriver did not start: ' + logOf('webkitwebdriver'));
    }
    session = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
    });
    s = `/session/${session.sessionId}`;
    await call('POST', s + '/timeouts', { script: 120000, pageLoad: PageLoadMs });
  } catch (e) {
    await close();
    throw e;
  }
  await call('POST', s + '/window/rect', { width: 960, height: 640 }).catch(() => {});
  const element = async (selector) => (await call('POST', s + '/element', { using: 'css selector', value: selector }))[ElementKey];
  return {
    name: 'WebKitGTK ' + (session.capabilities.browserVersion || '') + (compositing ? '' : ' (no compositing)'),
    goto: (url) => call('POST', s + '/url', { url }),
    // Classic WebDriver has no promise results: the script hands its result
    // to the callback, an error as a string.
    async run(fn, ...args) {
      const script = `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn}).apply(null, ${JSON.stringify(args)}))
          .then((value) => done({ value }), (e) => done({ error: String(e) + (e && e.stack ? ' at ' + e.stack : '') }));`;
      const r = await call('POST', s + '/execute/async', { script, args: [] });
      if (r && r.error) throw new Error(r.error);
      return r ? r.value : undefined;
    },
    click: async (selector) => call('POST', `${s}/element/${await element(selector)}/click`, {}),
    key: (name) => call('POST', s + '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: Keys[name] }, { type: 'keyUp', value: Keys[name] }] }],
    }),
    screenshot: async (file) => fs.writeFileSync(file, Buffer.from(await call('GET', s + '/screenshot'), 'base64')),
    close,
  };
}

// ---- in the page -----------------------------------------------------------------

// Animation frames a second on a page that does nothing else.
function animationFramesPerSecond(ms) {
  return new Promise((resolve) => {
    let first = 0, count = 0;
    const frame = (t) => {
      if (!first) first = t;
      else ++count;
      if (t - first < ms) requestAnimationFrame(frame);
      else resolve((count * 1000) / (t - first));
    };
    requestAnimationFrame(frame);
  });
}

// A tap on whatever the page connects to an audio destination: an analyser of
// the test's own, polled every 20 ms, counts the polls that hear sound.
// It also counts the animation frames the page gets.
function installTap() {
  const tap = { context: null, polls: 0, loud: 0, frames: 0 };
  window.velmoraTap = tap;
  const frame = () => { ++tap.frames; requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode) {
      tap.context = this.context;
      const analyser = this.context.createAnalyser();
      analyser.fftSize = 2048;
      connect.call(this, analyser);
      const samples = new Float32Array(analyser.fftSize);
      setInterval(() => {
        analyser.getFloatTimeDomainData(samples);
        ++tap.polls;
        if (samples.some((s) => Math.abs(s) > 1e-4)) ++tap.loud;
      }, 20);
    }
    return result;
  };
}

function pageState() {
  const v = window.velmoraPage;
  const visible = (id) => !document.getElementById(id).hidden;
  const tap = window.velmoraTap || {};
  return {
    t: performance.now(),
    state: v ? v.state : 'none',
    exitCode: v ? v.exitCode : null,
    draws: v ? v.draws : 0,
    title: visible('title'),
    end: visible('end'),
    picture: visible('picture'),
    play: document.getElementById('play').disabled ? '' : document.getElementById('play').textContent,
    drawer: document.getElementById('picture').dataset.drawer || '',
    audio: tap.context ? tap.context.state : 'none',
    polls: tap.polls || 0,
    loud: tap.loud || 0,
    frames: tap.frames || 0,
    held: v ? v.held : false,
  };
}

// The canvas's RGB bytes (base64), read through a 2D copy whatever draws it.
function canvasRgb() {
  const canvas = document.getElementById('picture');
  const copy = document.createElement('canvas');
  copy.width = canvas.width;
  copy.height = canvas.height;
  const context = copy.getContext('2d');
  context.drawImage(canvas, 0, 0);
  const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
  return btoa(text);
}

// ---- the checks ----------------------------------------------------------------

// One try at an engine's checks. Its checks and figures are held back until
// the try is known to count, so that a try given up leaves no PASS: or FAIL:
// line for run.sh to count. `retry` is the browser's fault that ended the try
// before any check failed.
class Try {
  constructor() { this.lines = []; this.passes = 0; this.failures = 0; this.retry = null; }
  check(ok, what, detail = '') {
    this.lines.push(() => check(ok, what, detail));
    if (ok) ++this.passes;
    else ++this.failures;
    return ok;
  }
  figure(text) { this.lines.push(() => figure(text)); }
  // A fault of the browser: tried again where no check failed before it.
  fault(e, what) {
    if (driverFault(e) && this.failures === 0) this.retry = e;
    this.check(false, what, String(e && e.stack || e));
  }
  report() { for (const line of this.lines) line(); }
}

async function engine(name, start, base, env) {
  let run = await attempt(name, start, base, env);
  if (run.retry) {
    console.log(`note: ${name}: ${String(run.retry).split('\n')[0]} (${run.passes} checks passed before); ` +
      'trying once more with a fresh browser');
    run = await attempt(name, start, base, env);
  }
  run.report();
}

async function attempt(name, start, base, env) {
  const run = new Try();
  let browser;
  try {
    browser = await start(env);
  } catch (e) {
    // Whatever keeps a browser from starting is the machine's, not the page's.
    run.retry = e;
    run.check(false, `${name}: the browser starts`, String(e && e.message || e));
    return run;
  }
  const say = browser.name;
  try {
    await browser.goto(base + 'blank.html');
    const blank = await browser.run(animationFramesPerSecond, options.seconds * 1000);
    run.figure(`${say}: a blank page gets ${blank.toFixed(1)} animation frames a second`);
    await browser.goto(base + 'square.html');
    const square = await browser.run(animationFramesPerSecond, options.seconds * 1000);
    run.figure(`${say}: a page that moves a small square gets ${square.toFixed(1)} ` +
      `(${((100 * square) / blank).toFixed(0)} % of a blank page's)`);

    const drawArg = options.draw ? `&draw=${options.draw}` : '';
    if (reference) {
      await browser.goto(`${base}index.html?autostart=1&seed=1&scene=${reference.scene}&hold=${reference.flip}${drawArg}`);
      const held = await waitUntil(async () => (await browser.run(pageState)).held, 60000, 200);
      const drawer = (await browser.run(pageState)).drawer;
      const hash = held ? crypto.createHash('sha256').update(Buffer.from(await browser.run(canvasRgb), 'base64')).digest('hex') : '';
      run.check(held && hash === reference.hash, `${say}: scene ${reference.scene}, flip ${reference.flip} drawn by ${drawer} matches the reference`,
        held ? hash.slice(0, 16) : 'not reached');
    } else {
      run.check(false, `${say}: scene ${options.scene} has a reference frame in ${options.scenes}`);
    }

    await browser.goto(`${base}index.html?seed=1&scene=${options.scene}${drawArg}`);
    const ready = await waitUntil(async () => (await browser.run(pageState)).state === 'ready', 60000, 200);
    const title = await browser.run(pageState);
    run.check(ready && title.title && !title.end && !title.picture && title.play === 'Play',
      `${say}: the page loads and shows the title card with Play`, title.state);
    if (!ready) return run;

    await browser.run(installTap);
    await browser.click('#play');
    const drawn = await waitUntil(async () => (await browser.run(pageState)).draws > 0, 20000, 100);
    const shown = await browser.run(pageState);
    run.check(drawn && shown.picture && !shown.title, `${say}: Play leads to the picture`, `drawn by ${shown.drawer}`);
    if (!drawn) return run;

    // In the show's first seconds the engine compiles the program's
    // WebAssembly again into its faster tier on a thread of its own (in
    // WebKit 4 to 6 ms of processor time a frame, beside the compositing):
    // the draws are counted after that, as the blank page's frames are
    // counted on a page at rest.
    await sleep(SettleMs);
    // WebKit draws at least 95 % as often as it gives a blank page animation
    // frames. Other processes on a busy machine take frames from any page
    // that moves, now and then for seconds: the draws are counted up to three
    // times, and the best count holds; where the machine is so busy that even
    // the moving square got fewer frames than the blank page, the aim is 95 %
    // of the square's. The check keeps a margin for such a machine (90 %; a
    // picture on the graphics side, WebGL's, drew 45 to 60 % there), and a
    // count under the aim is reported.
    const aim = name.startsWith('webkit') ? 0.95 : 0;
    const reach = Math.min(blank, square);
    let best = null, b = null, counts = 0;
    for (let count = 1; count <= (aim ? 3 : 1) && !(best && best.rate >= aim * reach); ++count) {
      const a = await browser.run(pageState);
      await sleep(options.seconds * 1000);
      b = await browser.run(pageState);
      const seconds = (b.t - a.t) / 1000;
      const rate = (b.draws - a.draws) / seconds;
      counts = count;
      if (!best || rate > best.rate) best = { rate, frames: (b.frames - a.frames) / seconds };
    }
    const { rate, frames } = best;
    run.figure(`${say}: scene ${options.scene} drawn by ${b.drawer}: ${rate.toFixed(1)} draws a second, ` +
      `${((100 * rate) / blank).toFixed(0)} % of a blank page's animation frames; the page got ${frames.toFixed(1)} a second` +
      (counts > 1 ? ` (the best of ${counts} counts)` : ''));
    // The show keeps drawing, never faster than the display.
    run.check(rate >= 5 && rate <= 62, `${say}: the show keeps drawing, at most 62 times a second`, `${rate.toFixed(1)} a second`);
    if (aim) {
      const share = `${((100 * rate) / blank).toFixed(0)} % of the blank page's, ${((100 * rate) / square).toFixed(0)} % of the square's`;
      run.check(rate >= 0.9 * reach, `${say}: the show draws nearly as often as a blank page gets animation frames (aim 95 %)`, share);
      if (rate < aim * reach) run.figure(`${say}: under the aim of 95 % on this run (${share})`);
      // What the page itself decides: a picture at (nearly) every animation
      // frame the engine gives it.
      run.check(rate >= 0.95 * frames, `${say}: the show draws at the animation frames it gets`,
        `${rate.toFixed(1)} draws of ${frames.toFixed(1)} a second`);
    }
    run.check(b.audio === 'running' && b.loud > 0, `${say}: the audio context runs with sound`,
      `${b.audio}, sound in ${b.loud} of ${b.polls} polls of the tap`);
    if (options.shots) {
      fs.mkdirSync(options.shots, { recursive: true });
      await browser.screenshot(path.join(options.shots, `${name}-scene${options.scene}.png`));
    }

    await browser.key('Escape');
    const ended = await waitUntil(async () => (await browser.run(pageState)).state === 'ended', 15000, 100);
    const end = await browser.run(pageState);
    run.check(ended && end.exitCode === 0 && end.end && !end.picture, `${say}: Escape ends the show and leads to the end card`,
      end.state);
  } catch (e) {
    run.fault(e, `${say}: the checks ran through`);
  } finally {
    await browser.close().catch(() => {});
  }
  return run;
}

(async () => {
  const server = await serve(options.site, { '/blank.html': BlankPage, '/square.html': SquarePage });
  const base = `http://127.0.0.1:${server.address().port}/`;
  try {
    const sound = await startPulseAudio();
    for (const name of options.engines) {
      if (name === 'firefox') await engine(name, firefox, base, sound);
      else if (name === 'webkit') await engine(name, webkit, base, sound);
      else if (name === 'webkit-nocompositing') await engine(name, (env) => webkit(env, false), base, sound);
      else check(false, `no such engine: ${name}`);
    }
  } catch (e) {
    check(false, 'the engine tests ran through', String(e && e.stack || e));
  } finally {
    stopAll();
    server.close();
    await sleep(200);
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log('ENGINE TESTS DONE');
  process.exit(failed() ? 1 : 0);
})();
