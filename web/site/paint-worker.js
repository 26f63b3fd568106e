/* The painter of Vemra Ball: paints the game's late pictures (all but the first one shown)
   beside the game, so that no frame waits for them. The page sends the game's compiled
   module; this worker runs its own instance of it (vemraball.js, never started as a game),
   paints the pictures a group at a time in the order a player meets them, and sends each
   picture's bytes to the page, which hands them to the game. The game checks every one
   against the build's hash, and paints any picture still missing when it is first drawn. */
'use strict';

self.onmessage = (event) => {
  const module = event.data && event.data.module;
  if (!(module instanceof WebAssembly.Module)) return;
  self.onmessage = null;
  const fail = (error) => {
    self.postMessage({ failed: String(error) });
    self.close();
  };
  self.Module = {
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), fail);
      return {};
    },
    onRuntimeInitialized() {
      try {
        const m = self.Module;
        for (let count = m._vemra_paint_next(); count > 0; count = m._vemra_paint_next()) {
          for (let i = 0; i < count; ++i) {
            const at = m._vemra_painted_data(i);
            const bytes = m.HEAPU8.slice(at, at + m._vemra_painted_size(i));
            self.postMessage({ number: m._vemra_painted_number(i), bytes }, [bytes.buffer]);
          }
        }
        self.postMessage({ done: true });
        self.close();
      } catch (error) {
        fail(error);
      }
    },
    print() {},
    printErr: (text) => console.warn(`painter: ${text}`),
  };
  try {
    importScripts('vemraball.js');
  } catch (error) {
    fail(error);
  }
};
