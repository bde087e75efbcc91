// The page on touch screens and for the mouse, beside page.js: the cards speak
// of taps on a touch screen; during the show a tap (or a mouse move) shows a
// strip of controls over the picture for a few seconds; full screen turns a
// phone to landscape where the browser allows it; and a screen wake lock keeps
// the screen on while the show plays.
'use strict';

(function () {
  const page = window.velmoraPage;
  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const strip = $('controls');
  const fullButton = $('control-full');
  const endButton = $('control-end');

  // How long the strip stays after the last tap or mouse move.
  const StripMs = 3000;

  // A touch screen as the main pointer: the cards speak of taps. A laptop
  // with a touch screen and a mouse keeps the words for keys.
  const coarse = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  const isTouch = () => (coarse ? coarse.matches : 'ontouchstart' in window);
  const keysTitle = stage.title;  // the stage's tooltip speaks of keys and double-clicks
  const markTouch = () => {
    document.documentElement.classList.toggle('touch', isTouch());
    stage.title = isTouch() ? '' : keysTitle;
  };
  markTouch();
  if (coarse && coarse.addEventListener) coarse.addEventListener('change', markTouch);

  // ---- the strip ---------------------------------------------------------------
  let showing = false;  // between the show's first picture and its end
  let hideTimer = 0;

  function reveal() {
    if (!showing) return;
    stage.classList.add('strip-open');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(conceal, StripMs);
  }
  function conceal() {
    clearTimeout(hideTimer);
    hideTimer = 0;
    // A button that keeps the focus would keep a hidden strip in reach of the keys.
    if (strip.contains(document.activeElement)) document.activeElement.blur();
    stage.classList.remove('strip-open');
  }

  // A tap, a click or a pen anywhere on the stage (the strip's own buttons too,
  // which keeps it open while it is used).
  stage.addEventListener('pointerdown', reveal);
  // Browsers send a mouse move without a move after a change of layout under
  // a still cursor (the title card giving way to the picture): only a real
  // move counts.
  let lastMouse = null;
  stage.addEventListener('pointermove', (event) => {
    if (event.pointerType !== 'mouse') return;
    const at = event.screenX + ',' + event.screenY;
    if (lastMouse !== null && at !== lastMouse) reveal();
    lastMouse = at;
  });

  // Two taps are no double-click for full screen: the strip's button is
  // there for that, and a tap on Play followed by one on the picture would
  // otherwise count as one and leave the viewer in full screen unasked.
  let lastPointer = 'mouse';
  window.addEventListener('pointerdown', (event) => { lastPointer = event.pointerType; }, true);
  window.addEventListener('dblclick', (event) => { if (lastPointer !== 'mouse') event.stopPropagation(); }, true);

  const fullScreenAllowed = () => !!(document.fullscreenEnabled && stage.requestFullscreen);
  function updateFullButton() {
    const full = !!document.fullscreenElement;
    fullButton.textContent = full ? 'Leave full screen' : 'Full screen';
    // A label that starts with the visible name, for those who speak to their phone.
    fullButton.setAttribute('aria-label', full ? 'Leave full screen' : 'Full screen: the picture on the whole screen');
  }
  fullButton.hidden = !fullScreenAllowed();
  updateFullButton();

  fullButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (fullScreenAllowed()) stage.requestFullscreen().catch(() => {});
  });
  endButton.addEventListener('click', () => {
    if (page.state !== 'playing') return;
    conceal();
    page.keys.push(27);  // as Escape
  });

  // ---- landscape -----------------------------------------------------------------
  // A phone turns the picture sideways in full screen; browsers lock the
  // orientation only in full screen, and some never (the rejection is quiet).
  document.addEventListener('fullscreenchange', () => {
    updateFullButton();
    const orientation = screen.orientation;
    if (!orientation || !isTouch()) return;
    if (document.fullscreenElement) {
      if (orientation.lock) orientation.lock('landscape').catch(() => {});
    } else if (orientation.unlock) {
      try { orientation.unlock(); } catch (e) { /* not locked */ }
    }
  });

  // ---- the screen stays on -------------------------------------------------------
  // The browser releases the lock when the page is hidden; it is taken again
  // when the page comes back while the show plays.
  let wakeLock = null;     // the sentinel while held
  let wakeLockAsked = false;
  let wakeLockWanted = false;
  function takeWakeLock() {
    if (!wakeLockWanted || wakeLock || wakeLockAsked || document.visibilityState !== 'visible') return;
    if (!navigator.wakeLock || !navigator.wakeLock.request) return;
    wakeLockAsked = true;
    Promise.resolve().then(() => navigator.wakeLock.request('screen')).then((sentinel) => {
      wakeLockAsked = false;
      // The show ended while the browser was deciding.
      if (!wakeLockWanted) {
        sentinel.release().catch(() => {});
        return;
      }
      wakeLock = sentinel;
      sentinel.addEventListener('release', () => { if (wakeLock === sentinel) wakeLock = null; });
    }, () => { wakeLockAsked = false; });
  }
  function releaseWakeLock() {
    wakeLockWanted = false;
    const held = wakeLock;
    wakeLock = null;
    if (held) held.release().catch(() => {});
  }
  document.addEventListener('visibilitychange', takeWakeLock);

  // ---- the show ------------------------------------------------------------------
  window.addEventListener('velmora-show-started', () => {
    showing = true;
    stage.classList.add('showing');  // the cursor hides while the strip does
    wakeLockWanted = true;
    takeWakeLock();
  });
  window.addEventListener('velmora-show-ended', () => {
    showing = false;
    stage.classList.remove('showing');
    conceal();
    releaseWakeLock();
  });
})();
