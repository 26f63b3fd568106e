/**
 * @file page-painter.js  The game's late pictures: all but the first picture shown are
 * painted after the start, by the game's own module in a worker (paint-worker.js), and
 * handed to the game as they come. Where the page has no worker, or it fails, the game
 * paints each missing picture itself when it first draws it. `painter` tells how it went
 * (for tests and the curious): the pictures taken, those the game had painted first, those
 * refused (not the build's), whether the worker is done, and why it failed.
 */

export const painter = { taken: 0, hadThem: 0, refused: 0, done: false, failed: null };

let waiting = [];
let ready = false;

function take({ number, bytes }) {
  const at = Module._malloc(bytes.length);
  if (!at) return;
  Module.HEAPU8.set(bytes, at);
  const result = Module._vemra_take_picture(number, at, bytes.length);
  if (result === 1) painter.taken += 1;
  else if (result === 2) painter.hadThem += 1;
  else painter.refused += 1;
  Module._free(at);
}

/** Starts the worker with the module the page has compiled. */
export function startPainter(module) {
  if (typeof Worker !== 'function' || !(module instanceof WebAssembly.Module)) return;
  let worker;
  try {
    worker = new Worker('paint-worker.js');
  } catch (error) {
    painter.failed = String(error);
    return;
  }
  worker.onmessage = ({ data }) => {
    if (data.done) {
      painter.done = true;
    } else if (data.failed) {
      painter.failed = data.failed;
      console.warn(`the pictures are painted as the game needs them: ${data.failed}`);
    } else if (ready) {
      take(data);
    } else {
      waiting.push(data);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    painter.failed = event.message || 'the painter stopped';
    worker.terminate();
  };
  try {
    worker.postMessage({ module });
  } catch (error) {
    // A browser that cannot send a compiled module to a worker.
    painter.failed = String(error);
    worker.terminate();
  }
}

/** The game's module has started: the pictures that came before are handed over. */
export function painterModuleReady() {
  ready = true;
  const early = waiting;
  waiting = [];
  early.forEach(take);
}
