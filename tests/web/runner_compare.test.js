/**
 * @file runner_compare.test.js  The game's results do not depend on the platform: every
 * scenario script runs under the native runner and under the runner built for WebAssembly
 * (on Node), the same way (split at #restart, each part started at its #start-tick, in one
 * data folder per runner), and their state lines, frame hashes included, and the data
 * files they leave must be the same, line by line and byte by byte.
 */
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { ROOT } = require('./harness-paths.js');

const NATIVE = process.env.VEMRA_NATIVE_RUNNER;
const WASM = process.env.VEMRA_WASM_RUNNER || path.join(ROOT, 'build', 'web', 'runner', 'vemraball-headless.js');
const SCENARIOS = path.join(ROOT, 'tests', 'scenarios');

/** The parts of a scenario as the scenario test runs them: { script, startTick }. */
function parts(text) {
  const out = [{ script: '', startTick: 1000 }];
  for (const line of text.split('\n')) {
    const part = out[out.length - 1];
    if (line.startsWith('#restart')) { out.push({ script: '', startTick: 1000 }); continue; }
    const tick = /^#start-tick (\d+)/.exec(line);
    if (tick) { part.startTick = Number(tick[1]); continue; }
    part.script += line + '\n';
  }
  return out;
}

function run(command, args, script) {
  const result = spawnSync(command, args, { input: script, encoding: 'utf8', maxBuffer: 1 << 28 });
  if (result.error) throw result.error;
  return result;
}

function files(dir) {
  const out = {};
  for (const name of fs.readdirSync(dir).sort()) out[name] = fs.readFileSync(path.join(dir, name)).toString('hex');
  return out;
}

test('both runners exist', () => {
  assert.ok(NATIVE && fs.existsSync(NATIVE), `native runner: ${NATIVE}`);
  assert.ok(fs.existsSync(WASM), `WebAssembly runner: ${WASM} (./scripts/web.sh build)`);
});

const scripts = fs.readdirSync(SCENARIOS).filter((f) => f.endsWith('.script')).sort();
test('there are scenarios to compare', () => assert.ok(scripts.length >= 5, scripts.join(' ')));

for (const name of scripts) {
  test(`${name}: the same state lines, frames and files`, () => {
    const dirs = {
      native: fs.mkdtempSync(path.join(os.tmpdir(), 'vemra-native-')),
      wasm: fs.mkdtempSync(path.join(os.tmpdir(), 'vemra-wasm-')),
    };
    try {
      const all = parts(fs.readFileSync(path.join(SCENARIOS, name), 'utf8'));
      all.forEach((part, index) => {
        const where = `${name}, run ${index + 1}`;
        const tick = ['--start-tick', String(part.startTick)];
        const native = run(NATIVE, ['--data-dir', dirs.native, ...tick, '-'], part.script);
        const wasm = run(process.execPath,
          ['--no-experimental-fetch', WASM, '--data-dir', dirs.wasm, ...tick, '-'], part.script);
        assert.equal(native.status, 0, `${where}: native runner: ${native.stderr}`);
        assert.equal(wasm.status, native.status, `${where}: WebAssembly runner: ${wasm.stderr}`);
        const a = native.stdout.split('\n');
        const b = wasm.stdout.split('\n');
        for (let i = 0; i < Math.max(a.length, b.length); i++) {
          assert.equal(b[i], a[i], `${where}: state line ${i + 1} differs`);
        }
        assert.deepEqual(files(dirs.wasm), files(dirs.native), `${where}: data files differ`);
      });
    } finally {
      fs.rmSync(dirs.native, { recursive: true, force: true });
      fs.rmSync(dirs.wasm, { recursive: true, force: true });
    }
  });
}
