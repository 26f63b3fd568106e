/**
 * @file precompress.js  node precompress.js SITE_DIR
 * Writes FILE.br (brotli, quality 11) and FILE.gz (gzip, level 9) beside every file of the
 * site, for hosts that serve a file's compressed copy to browsers that accept it
 * (Content-Encoding: br or gzip). A copy is written only where it saves at least a
 * twentieth of the file (PNG files, already packed, save about 1 %); old copies are
 * removed first. The gzip copy is the smaller of
 * GNU gzip's (when the machine has it) and zlib's. The output is the same on every run.
 */
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

function brotli(bytes) {
  return zlib.brotliCompressSync(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

function gzip(bytes) {
  // zlib's header has no name and no time, as `gzip -n` writes it.
  let best = zlib.gzipSync(bytes, { level: 9 });
  const gnu = spawnSync('gzip', ['-9', '-n', '-c'], { input: bytes, maxBuffer: 1 << 30 });
  if (gnu.status === 0 && gnu.stdout.length > 0 && gnu.stdout.length < best.length) best = gnu.stdout;
  return best;
}

function filesOf(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesOf(full));
    else if (entry.isFile()) out.push(full);
  }
  return out.sort();
}

function main() {
  const dir = process.argv[2];
  if (!dir || !fs.statSync(dir, { throwIfNoEntry: false })?.isDirectory()) {
    console.error('usage: node precompress.js SITE_DIR');
    process.exit(2);
  }
  const all = filesOf(dir);
  for (const file of all) {
    if (file.endsWith('.br') || file.endsWith('.gz')) fs.rmSync(file);
  }
  for (const file of all) {
    if (file.endsWith('.br') || file.endsWith('.gz')) continue;
    const bytes = fs.readFileSync(file);
    for (const [ext, pack, unpack] of [['.br', brotli, zlib.brotliDecompressSync],
                                       ['.gz', gzip, zlib.gunzipSync]]) {
      const packed = pack(bytes);
      if (!unpack(packed).equals(bytes)) throw new Error(`${file}${ext} does not unpack to the file`);
      if (packed.length * 20 <= bytes.length * 19) fs.writeFileSync(file + ext, packed);
    }
  }
}

main();
