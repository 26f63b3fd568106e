/**
 * @file page-display.js  The picture on the page: the canvas at the largest whole scale
 * that fits, the on-screen buttons' places on touch screens, and the notice over the page.
 */

const WIDTH = 240;
const HEIGHT = 320;
/** Room the on-screen buttons take: below the picture in portrait, on each side of it in
 *  landscape (CSS pixels). */
const PAD_BELOW = 112;
const PAD_SIDE = 120;

const canvas = document.getElementById('screen');
const padTurn = document.getElementById('pad-turn');
const padAct = document.getElementById('pad-act');
const notice = document.getElementById('notice');
const noticeText = document.getElementById('notice-text');

export function touchScreen() {
  return document.body.classList.contains('touch');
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
  if (!pads) return;
  if (landscape) {
    place(padTurn, 0, 0, PAD_SIDE, pageHeight, 'column');
    place(padAct, pageWidth - PAD_SIDE, 0, PAD_SIDE, pageHeight, 'column');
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
