/**
 * @file site_files.test.js  The site as hosts serve it: the brotli and gzip copies that the
 * build writes beside its files unpack to exactly those files, the service worker keeps the
 * files and never a copy, the icons are whole PNG files, and the page starts in Chromium
 * from a host that serves the brotli copies, one that has only the gzip ones and one that
 * serves the files as they are.
 */
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const h = require('./harness.js');

function filesOf(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesOf(full));
    else out.push(path.relative(h.SITE, full));
  }
  return out.sort();
}

const files = filesOf(h.SITE);
const isCopy = (name) => name.endsWith('.br') || name.endsWith('.gz');

test('every compressed copy unpacks to its file and is smaller', () => {
  const copies = files.filter(isCopy);
  assert.ok(copies.length > 0, 'the build wrote no compressed copies');
  for (const name of copies) {
    const original = name.slice(0, -3);
    assert.ok(files.includes(original), `${name} has no file beside it`);
    const bytes = fs.readFileSync(path.join(h.SITE, original));
    const packed = fs.readFileSync(path.join(h.SITE, name));
    const unpacked = name.endsWith('.br') ? zlib.brotliDecompressSync(packed) : zlib.gunzipSync(packed);
    assert.ok(unpacked.equals(bytes), `${name} does not unpack to ${original}`);
    assert.ok(packed.length < bytes.length, `${name} is not smaller than ${original}`);
  }
});

test('the page, the game and its module have both copies', () => {
  for (const name of ['index.html', 'style.css', 'vemraball-page.js', 'vemraball.js',
                      'vemraball.wasm', 'sw.js', 'manifest.webmanifest']) {
    assert.ok(files.includes(name), `${name} is missing`);
    for (const ext of ['.br', '.gz']) assert.ok(files.includes(name + ext), `${name}${ext} is missing`);
  }
});

test('the service worker keeps files of the site, never a compressed copy', () => {
  const worker = fs.readFileSync(path.join(h.SITE, 'sw.js'), 'utf8');
  const kept = [...worker.matchAll(/^ {2}'\.\/([^']*)',$/gm)].map((m) => m[1]);
  assert.ok(kept.includes('vemraball.wasm') && kept.includes(''), `kept: ${kept.join(' ')}`);
  for (const name of kept) {
    if (name === '') continue;
    assert.ok(!isCopy(name), `the worker keeps ${name}`);
    assert.ok(files.includes(name), `the worker keeps ${name}, which the site lacks`);
  }
});

/** The pixel rows of an 8-bit RGBA PNG file, still filtered; each chunk's CRC checked. */
function pngRows(bytes) {
  assert.ok(bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])));
  let at = 8;
  let header = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    assert.equal(zlib.crc32(bytes.subarray(at + 4, at + 8 + length)), bytes.readUInt32BE(at + 8 + length),
      `the CRC of a ${type} chunk`);
    if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9] };
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  return { header, rows: zlib.inflateSync(Buffer.concat(data)) };
}

test('every icon is a whole RGBA PNG file of its size', { skip: typeof zlib.crc32 !== 'function' && 'zlib.crc32 needs Node 20.15' }, () => {
  const icons = files.filter((name) => /^icons[/\\]icon-\d+\.png$/.test(name));
  assert.equal(icons.length, 4, `icons: ${icons.join(' ')}`);
  for (const name of icons) {
    const size = Number(/icon-(\d+)/.exec(name)[1]);
    const { header, rows } = pngRows(fs.readFileSync(path.join(h.SITE, name)));
    assert.deepEqual(header, { width: size, height: size, depth: 8, colour: 6 }, name);
    assert.equal(rows.length, size * (1 + 4 * size), `${name}: the rows' bytes`);
    for (let y = 0; y < size; y++) assert.ok(rows[y * (1 + 4 * size)] <= 4, `${name}: the filter of row ${y}`);
  }
});

// The page starts from each kind of host, its module compiled from the copy it was sent.
for (const [kind, offer, wanted] of [['brotli', ['br', 'gzip'], 'br'], ['gzip', ['gzip'], 'gzip'],
                                     ['plain', [], null]]) {
  test(`the page starts from a host that serves ${kind} copies`, async () => {
    const server = await h.serve(h.SITE, { offer });
    const browser = await h.launch();
    try {
      const page = await browser.newPage();
      const errors = h.watchErrors(page);
      const warnings = [];
      page.on('console', (m) => warnings.push(m.text()));
      await page.goto(server.url, { waitUntil: 'load' });
      await h.until(page, 'p.running');
      const sent = new Map(server.requests.map((url, i) => [url, server.encodings[i]]));
      for (const url of ['/', '/vemraball.js', '/vemraball-page.js', '/vemraball.wasm']) {
        assert.equal(sent.get(url), wanted, `${url} was sent as ${sent.get(url)}`);
      }
      await h.frames(page, 5);
      assert.deepEqual(errors, []);
      assert.deepEqual(warnings.filter((text) => /wasm|WebAssembly/i.test(text)), []);
    } finally {
      await browser.close();
      await server.close();
    }
  });
}
