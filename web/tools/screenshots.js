/**
 * @file screenshots.js  node screenshots.js [OUTDIR]: pictures of the web version, for the
 * README (docs/screenshots/web-phone.png) and for a person to look at: a phone in portrait
 * and in landscape, a desktop window, each in a game.
 */
'use strict';

const path = require('node:path');
const h = require('../../tests/web/harness.js');

const OUT = process.argv[2] || path.join(h.ROOT, 'docs', 'screenshots');
const SHOTS = [
  { file: 'web-phone.png', viewport: { ...h.PHONE, deviceScaleFactor: 2 } },
  { file: 'web-phone-landscape.png', viewport: { ...h.PHONE, width: 844, height: 390, deviceScaleFactor: 2 }, extra: true },
  { file: 'web-desktop.png', viewport: h.DESKTOP, extra: true },
];

async function main() {
  const server = await h.serve();
  const browser = await h.launch();
  try {
    for (const shot of SHOTS) {
      const context = await browser.createBrowserContext();
      const { page } = await h.open(context, server.url, shot.viewport);
      await h.until(page, 'p.running');
      await h.press(page, 'Enter');
      await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
      await h.press(page, 'Enter');
      await h.until(page, `p.mode === ${h.Mode.Playing}`);
      await h.press(page, 'Enter');
      await h.until(page, 'p.gameRunning');
      await h.press(page, 'KeyP');
      await h.until(page, '!p.paused');
      for (let i = 0; i < 6; i++) {
        await page.keyboard.down('ArrowLeft');
        await h.frames(page, 8);
        await page.keyboard.up('ArrowLeft');
        await h.press(page, 'Enter');
      }
      await h.frames(page, 90);
      const dir = shot.extra && !process.argv[2] ? '/tmp' : OUT;
      await page.screenshot({ path: path.join(dir, shot.file) });
      console.log(path.join(dir, shot.file));
      await context.close();
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
