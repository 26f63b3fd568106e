/**
 * @file page-display.js  The picture on the page: the canvas at the largest whole scale
 * that fits, the on-screen buttons' places on touch screens, on desktop browsers the
 * controls beside or below it where there is room, the loading bar until the first frame,
 * the line that says a replay is being watched, and the notice over the page. Everything
 * around the picture is placed in the room the picture leaves: it never covers the
 * picture nor makes it smaller.
 */

const WIDTH = 240;
const HEIGHT = 320;
/** Room the on-screen buttons take: below the picture in portrait, on each side of it in
 *  landscape (CSS pixels; in landscape Left and Right stand side by side, two buttons of
 *  64 and their gap). */
const PAD_BELOW = 112;
const PAD_SIDE = 152;
/** The controls beside the picture: their gap to it, the page's margin, their width. */
const HELP_GAP = 24;
const MARGIN = 12;
const HELP_MIN = 230;
const HELP_MAX = 360;
/** The controls are laid out this long after the page's start (ms): not while the page
 *  and the game's first frames are drawn on a fast load, which they would slow down (their
 *  text is most of the page's), and soon enough to be read during a slow one. */
const HELP_AFTER_MS = 500;
let helpAllowed = false;
/** The line that says a replay is being watched: its height and gap to the picture. */
const LINE = 20;
const LINE_GAP = 8;

const canvas = document.getElementById('screen');
const padTurn = document.getElementById('pad-turn');
const padAct = document.getElementById('pad-act');
const loading = document.getElementById('loading');
const loadingText = document.getElementById('loading-text');
const loadingBar = document.getElementById('loading-bar');
const help = document.getElementById('help');
const watching = document.getElementById('watching');
const notice = document.getElementById('notice');
const noticeText = document.getElementById('notice-text');

export function touchScreen() {
  return document.body.classList.contains('touch');
}

/** A desktop browser: no touch screen seen and no coarse pointer (a finger) as the main
 *  one; a mouse, or a keyboard alone. */
function desktop() {
  return !touchScreen() && !window.matchMedia('(pointer: coarse)').matches;
}

/** The game's time text of `ms` milliseconds, as its tables show it (time_text.h):
 *  minutes, seconds and two-millisecond steps modulo 100, each a 16-bit field. */
export function timeText(ms) {
  const two = (n) => String(n).padStart(2, '0');
  const value = Math.max(0, Math.floor(Number(ms) || 0));
  return `${two(Math.floor(value / 60000) % 65536)}.${two(Math.floor(value / 1000) % 60)}.` +
         two(Math.floor(value / 2) % 100);
}

/**
 * The picture's size on the page: the largest whole number of device pixels per game
 * pixel that fits the room left by the buttons; where not even one fits, the largest
 * size that fits, so the picture is never cropped. Returns CSS pixels and the scale in
 * device pixels per game pixel.
 */
export function fit(roomWidth, roomHeight, ratio) {
  const scale = Math.floor(Math.min(roomWidth * ratio / WIDTH, roomHeight * ratio / HEIGHT));
  if (scale >= 1) return { width: WIDTH * scale / ratio, height: HEIGHT * scale / ratio, scale };
  const s = Math.max(0.01, Math.min(roomWidth / WIDTH, roomHeight / HEIGHT));
  return { width: WIDTH * s, height: HEIGHT * s, scale: s * ratio };
}

/** Rounds a CSS length to whole device pixels. */
function snap(value, ratio) {
  return Math.round(value * ratio) / ratio;
}

/**
 * Places the canvas (240 x 320 CSS pixels, its own size) with a transform: its corner on a
 * whole device pixel and `scale` device pixels per game pixel. A transform is kept as it
 * is given, while a CSS width or position is rounded to the browser's layout unit (1/64
 * CSS pixel): at device-pixel ratios such as 3 or 2.625 a picture sized by CSS comes out
 * a fraction of a device pixel off, and some game rows then take one device pixel more or
 * less than the others.
 */
function placeCanvas(left, top, scale, ratio) {
  Object.assign(canvas.style, {
    left: '0px', top: '0px', width: WIDTH + 'px', height: HEIGHT + 'px',
    transformOrigin: '0 0',
    transform: `translate(${left}px, ${top}px) scale(${scale / ratio})`,
  });
}

export function layout() {
  const ratio = window.devicePixelRatio || 1;
  const pageWidth = window.innerWidth;
  const pageHeight = window.innerHeight;
  const landscape = pageWidth > pageHeight;
  const pads = touchScreen();
  document.body.classList.toggle('landscape', landscape);
  padTurn.hidden = !pads;
  padAct.hidden = !pads;

  let roomLeft = 0;
  let roomWidth = pageWidth;
  let roomHeight = pageHeight;
  if (pads && landscape) {
    roomLeft = PAD_SIDE;
    roomWidth = Math.max(0, pageWidth - 2 * PAD_SIDE);
  } else if (pads) {
    roomHeight = Math.max(0, pageHeight - PAD_BELOW);
  }
  const size = fit(roomWidth, roomHeight, ratio);
  const left = snap(roomLeft + (roomWidth - size.width) / 2, ratio);
  // In portrait the picture and the buttons below it are centred together.
  const below = pads && !landscape ? PAD_BELOW : 0;
  const top = snap(Math.max(0, (pageHeight - size.height - below) / 2), ratio);
  placeCanvas(left, top, size.scale, ratio);
  const box = { left, top, width: size.width, height: size.height };
  place(loading, left, top, size.width, size.height, 'column');
  const line = placeWatching(box, pageWidth, pageHeight, pads && landscape);
  placeHelp(box, pageWidth, pageHeight, line);
  if (!pads) return;
  if (landscape) {
    // Left and Right side by side in the room left of the picture, Pause above Fire right
    // of it.
    place(padTurn, 0, 0, left, pageHeight, 'row');
    place(padAct, left + size.width, 0, pageWidth - left - size.width, pageHeight, 'column');
  } else {
    const padTop = top + size.height;
    const padHeight = Math.min(PAD_BELOW, pageHeight - padTop);
    place(padTurn, 0, padTop, pageWidth / 2, padHeight, 'row');
    place(padAct, pageWidth / 2, padTop, pageWidth / 2, padHeight, 'row');
  }
}

function place(element, left, top, width, height, direction) {
  Object.assign(element.style, {
    left: left + 'px', top: top + 'px', width: width + 'px', height: height + 'px',
    flexDirection: direction,
  });
}

/**
 * The watching line's place: above the picture where there is room, else beside it (on a
 * phone in landscape, above the Left and Right buttons), else none (hidden). Returns its
 * box, or null when it is hidden or has no place.
 */
function placeWatching(box, pageWidth, pageHeight, sidePads) {
  if (watching.hidden) return null;
  watching.style.visibility = '';
  const right = box.left + box.width;
  if (box.top >= LINE + LINE_GAP) {
    placeLine(box.left, box.top - LINE - LINE_GAP, box.width, 'center');
    return null; // above the picture: the controls beside it keep their place
  }
  if (sidePads && box.left >= 2 * MARGIN + 80) {
    placeLine(MARGIN, MARGIN, box.left - 2 * MARGIN, 'center');
    return null;
  }
  const side = pageWidth - right - HELP_GAP - MARGIN;
  if (side >= 120) {
    const width = Math.min(HELP_MAX, side);
    placeLine(right + HELP_GAP, box.top + MARGIN, width, 'left');
    return { left: right + HELP_GAP, top: box.top + MARGIN, width, height: LINE };
  }
  const below = pageHeight - box.top - box.height;
  if (!sidePads && !touchScreen() && below >= LINE + LINE_GAP) {
    placeLine(box.left, box.top + box.height + LINE_GAP, box.width, 'center');
    return null;
  }
  watching.style.visibility = 'hidden';
  return null;
}

function placeLine(left, top, width, align) {
  Object.assign(watching.style, {
    left: left + 'px', top: top + 'px', width: width + 'px', textAlign: align,
  });
}

/**
 * On a desktop browser, the controls beside the picture (right of it, level with its
 * middle) where they fit, else below it, else nowhere. `line` is the watching line's box
 * when it stands beside the picture: the controls go below it.
 */
function placeHelp(box, pageWidth, pageHeight, line) {
  help.hidden = !helpAllowed || !desktop();
  if (help.hidden) return;
  const right = box.left + box.width;
  const side = pageWidth - right - HELP_GAP - MARGIN;
  const lowest = line ? line.top + line.height + LINE_GAP : MARGIN;
  if (side >= HELP_MIN) {
    const width = Math.min(HELP_MAX, side);
    Object.assign(help.style, { left: right + HELP_GAP + 'px', top: '0px', width: width + 'px' });
    const height = help.offsetHeight;
    if (height <= pageHeight - MARGIN - lowest) {
      const top = Math.min(pageHeight - MARGIN - height,
                           Math.max(lowest, box.top + (box.height - height) / 2));
      help.style.top = top + 'px';
      return;
    }
  }
  const below = box.top + box.height + HELP_GAP;
  const width = Math.min(2 * HELP_MAX, pageWidth - 2 * MARGIN);
  if (width >= HELP_MIN && !line) {
    const left = Math.max(MARGIN, Math.min(pageWidth - MARGIN - width,
                                           box.left + (box.width - width) / 2));
    Object.assign(help.style, { left: left + 'px', top: below + 'px', width: width + 'px' });
    if (below + help.offsetHeight <= pageHeight - MARGIN) return;
  }
  help.hidden = true;
}

/**
 * Says on the page, outside the picture, that a replay is being watched: `state` is
 * {name, score, speed, paused, ended} (the name entered in the game, its time in ms, the
 * speed as a factor); null takes the line away.
 */
export function showWatching(state) {
  const shown = !watching.hidden;
  if (state === null || state === undefined) {
    watching.hidden = true;
    watching.textContent = '';
    if (shown) layout();
    return;
  }
  const parts = ['Replay'];
  if (typeof state.name === 'string' && state.name.trim() !== '') parts.push(state.name);
  if (Number.isFinite(state.score) && state.score > 0) parts.push(timeText(state.score));
  if (state.ended) {
    parts.push('ended');
  } else {
    if (Number.isFinite(state.speed)) parts.push(`${state.speed}x`);
    if (state.paused) parts.push('paused');
  }
  watching.textContent = parts.join(' · ');
  watching.hidden = false;
  if (!shown) layout();
}

/** The download so far: `done` bytes of `total` (0 when the size is not known). */
export function showLoading(done, total) {
  if (loading.hidden) return;
  const known = total > 0;
  loading.classList.toggle('unknown', !known);
  if (known) {
    const percent = Math.min(100, Math.floor(100 * done / total));
    loadingText.textContent = `Loading… ${percent} %`;
    loadingBar.style.width = percent + '%';
    loading.setAttribute('aria-valuenow', String(percent));
  } else {
    loadingText.textContent = `Loading… ${Math.round(done / 1024)} kB`;
    loading.removeAttribute('aria-valuenow');
  }
}

/** The game is there (its first frame, or the cover): the loading bar goes. */
export function endLoading() {
  loading.hidden = true;
}

export function useTouch() {
  if (touchScreen()) return;
  document.body.classList.add('touch');
  layout();
}

/** Shows `text` over the page; null hides the notice. */
export function showNotice(text) {
  notice.hidden = text === null;
  if (text !== null) noticeText.textContent = text;
}

/** The notice's text now, or null when it is hidden. */
export function noticeShown() {
  return notice.hidden ? null : noticeText.textContent;
}

/** Lays the page out now and whenever the window, its orientation or its pixel density
 *  changes (a move to a screen of another density, or a zoom). */
export function setUpDisplay() {
  // A link of the controls clicked with the mouse lets the focus go, so that the game's
  // Enter (Fire) does not follow it again.
  help.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (link && event.detail > 0) setTimeout(() => link.blur(), 0);
  });
  setTimeout(() => {
    helpAllowed = true;
    layout();
    help.dataset.placed = 'true'; // (for tests: the controls are where they stay)
  }, HELP_AFTER_MS);
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  const watchRatio = () => {
    window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
      .addEventListener('change', () => { layout(); watchRatio(); }, { once: true });
  };
  watchRatio();
  if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches) {
    document.body.classList.add('touch');
  }
  layout();
}
