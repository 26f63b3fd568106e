/**
 * @file bench_idle.js  What the page costs at rest (a benchmark, not a test):
 *   node bench_idle.js [SECONDS] [ROUNDS] [phone|desktop] [OTHER_SITE]
 * prints, side by side, the share of one core that headless Chromium (every process of it:
 * the page's renderer, the browser, the compositor's GPU process, software here) takes
 *   - for the game's page idle in the main menu,
 *   - for an empty requestAnimationFrame loop (the floor of any animated page),
 *   - for a loop that uploads a 240 x 320 picture to a canvas of the game's size every
 *     frame (what a page that presents every frame costs at least),
 *   - for the game's page during play (a running, unpaused game),
 * measured in the same run, in rounds that take turns, each over SECONDS (default 10) of the
 * processes' own CPU time (so other work on the machine counts little); the median of
 * ROUNDS (default 3) rounds is printed, with every round's figure. With OTHER_SITE (the
 * site folder of another build, e.g. an older one), its page idle and in play are measured
 * in the same rounds, for a comparison that the machine's changing load does not blur.
 */
'use strict';

const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const h = require('../../tests/web/harness.js');

const SECONDS = Number(process.argv[2] || 10);
const ROUNDS = Number(process.argv[3] || 3);
const VIEWPORT = process.argv[4] === 'phone' ? h.PHONE : h.DESKTOP;
const OTHER_SITE = process.argv[5];
const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

/** CPU time (s) used so far by `root` and every process below it. */
function treeCpu(root) {
  const parent = new Map();
  const ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    // The command name may hold spaces and parentheses: fields follow the last ')'.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(entry), Number(fields[1]));
    ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) {
      if (p === root) { total += t; break; }
    }
  }
  return total / TICKS_PER_SECOND;
}

/** An empty animation loop; with `upload`, a 240 x 320 canvas placed and scaled as the
 *  game's is, whose picture changes and is uploaded every frame. */
function loopPage(upload) {
  return `<!doctype html><html><head><meta name="viewport" content="width=device-width">
<style>html,body{margin:0;height:100%;background:#10141c;overflow:hidden}
canvas{position:absolute;image-rendering:pixelated;left:0;top:0}</style></head><body>
<canvas id="c" width="240" height="320"></canvas><script>
const upload = ${upload};
const c = document.getElementById('c');
const ratio = devicePixelRatio;
const scale = Math.max(1, Math.floor(Math.min(innerWidth * ratio / 240, innerHeight * ratio / 320)));
c.style.width = (240 * scale / ratio) + 'px';
c.style.height = (320 * scale / ratio) + 'px';
const g = c.getContext('2d', { alpha: false });
const image = g.createImageData(240, 320);
const words = new Uint32Array(image.data.buffer);
let n = 0;
function frame() {
  if (upload) {
    n++;
    for (let i = 0; i < words.length; i++) words[i] = 0xff000000 | ((i + n) * 2654435761 >>> 8);
    g.putImageData(image, 0, 0);
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>`;
}

async function measure(browser, page) {
  const pid = browser.process().pid;
  // Settle first: the start of a page is not its rest.
  await h.frames(page, 60);
  const cpu0 = treeCpu(pid);
  const t0 = process.hrtime.bigint();
  await new Promise((resume) => setTimeout(resume, SECONDS * 1000));
  const cpu1 = treeCpu(pid);
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  return (cpu1 - cpu0) / wall;
}

async function idleInMenu(browser, url) {
  const { page } = await h.open(browser, url, VIEWPORT);
  await h.until(page, 'p.running');
  await h.press(page, 'Enter');
  await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
  await page.mouse.move(0, 0);
  return page;
}

async function inPlay(browser, url) {
  const { page } = await h.open(browser, url, VIEWPORT);
  await h.keysIntoGame(page);
  return page;
}

const SCENES = {
  'game, idle in the main menu': (browser, servers) => idleInMenu(browser, servers.site.url),
  'empty requestAnimationFrame loop': async (browser) => {
    const page = await browser.newPage();
    await page.setViewport(VIEWPORT);
    await page.setContent(loopPage(false));
    return page;
  },
  'loop uploading 240 x 320 each frame': async (browser) => {
    const page = await browser.newPage();
    await page.setViewport(VIEWPORT);
    await page.setContent(loopPage(true));
    return page;
  },
  'game, during play': (browser, servers) => inPlay(browser, servers.site.url),
};
if (OTHER_SITE) {
  SCENES['other build, idle in the main menu'] = (browser, servers) =>
    idleInMenu(browser, servers.other.url);
  SCENES['other build, during play'] = (browser, servers) => inPlay(browser, servers.other.url);
}

async function main() {
  const servers = { site: await h.serve() };
  if (OTHER_SITE) servers.other = await h.serve(OTHER_SITE);
  const browser = await h.launch();
  const results = Object.fromEntries(Object.keys(SCENES).map((name) => [name, []]));
  try {
    for (let round = 0; round < ROUNDS; round++) {
      for (const [name, open] of Object.entries(SCENES)) {
        const context = await browser.createBrowserContext();
        try {
          const page = await open(context, servers);
          results[name].push(await measure(browser, page));
        } finally {
          await context.close();
        }
      }
    }
  } finally {
    await browser.close();
    for (const server of Object.values(servers)) await server.close();
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const floor = median(results['empty requestAnimationFrame loop']);
  console.log(`Chromium's share of one core, ${VIEWPORT.width} x ${VIEWPORT.height} ` +
              `@${VIEWPORT.deviceScaleFactor}, median of ${ROUNDS} x ${SECONDS} s:`);
  if (OTHER_SITE) console.log(`  (other build: ${OTHER_SITE})`);
  for (const [name, list] of Object.entries(results)) {
    const m = median(list);
    console.log(`  ${name.padEnd(38)} ${(100 * m).toFixed(1).padStart(5)} %  ` +
                `(${(m / floor).toFixed(2)} x the empty loop; rounds: ` +
                `${list.map((v) => (100 * v).toFixed(1)).join(' ')})`);
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
